#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/data/short_date.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/gauge.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/memo.h"
#include "platform/ui/spin_edit.h"
#include "tests/support/scripted_messages.h"

using namespace ui;

TEST(DateEdit, TypedDateIsReadAndEmptyTextMeansNoDate) {
    TDateEdit edit;
    QSignalSpy changes(&edit, &TDateEdit::userChangedDate);
    edit.lineEdit()->setText(QStringLiteral("12/31/99"));
    emit edit.lineEdit()->editingFinished();
    EXPECT_EQ(edit.date(), QDate(1999, 12, 31));
    edit.lineEdit()->setText(QString());
    emit edit.lineEdit()->editingFinished();
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(changes.count(), 2);
}

TEST(DateEdit, WrongDateIsReportedAndThePreviousKept) {
    TDateEdit edit;
    edit.setDate(QDate(2001, 5, 6));
    ScriptedMessages messages;
    messages.expect("'02/30/01' is not a valid date.");
    edit.lineEdit()->setText(QStringLiteral("02/30/01"));
    emit edit.lineEdit()->editingFinished();
    EXPECT_EQ(edit.date(), QDate(2001, 5, 6));
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("05/06/01"));
}

TEST(DateEdit, PopupCalendarSetsADateAndCanClearIt) {
    TDateEdit edit;
    edit.show();
    edit.showPopup();
    ASSERT_TRUE(edit.popup()->isVisible());
    emit edit.calendar()->clicked(QDate(2003, 4, 5));
    EXPECT_FALSE(edit.popup()->isVisible());
    EXPECT_EQ(edit.date(), QDate(2003, 4, 5));

    edit.showPopup();
    edit.popup()->findChild<QPushButton*>(QStringLiteral("btnNoDate"))->click();
    EXPECT_TRUE(edit.isEmpty());
}

TEST(DateEdit, ReadOnlyEditKeepsItsDate) {
    TDateEdit edit;
    edit.setDate(QDate(2001, 1, 1));
    edit.setReadOnly(true);
    edit.showPopup();
    EXPECT_FALSE(edit.popup()->isVisible());
    edit.lineEdit()->setText(QString());
    emit edit.lineEdit()->editingFinished();
    EXPECT_EQ(edit.date(), QDate(2001, 1, 1));
}

TEST(SpinEditAndGauge, StayInsideTheirRanges) {
    TSpinEdit spin;
    spin.setMinMax(1, 10);
    spin.setValue(25);
    EXPECT_EQ(spin.Value(), 10);

    TGauge gauge;
    gauge.setRange(0, 200);
    gauge.setProgress(50);
    EXPECT_EQ(gauge.percentDone(), 25);
    gauge.addProgress(500);
    EXPECT_EQ(gauge.progress(), 200);
    gauge.setProgress(-4);
    EXPECT_EQ(gauge.progress(), 0);
}

TEST(Memo, LoneCarriageReturnShowsAsALineBreakAndTextGoesBackWithCrLf) {
    TMemo memo;
    memo.setMemoText(QStringLiteral("one\rtwo\r\nthree\nfour"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("one\ntwo\nthree\nfour"));
    EXPECT_EQ(memo.document()->blockCount(), 4);
    EXPECT_EQ(memo.memoText(), QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
}

TEST(Memo, InsertTogglesOverwrite) {
    TMemo memo;
    memo.setMemoText(QStringLiteral("abc"));
    memo.show();
    memo.setFocus();
    memo.moveCursor(QTextCursor::Start);
    QTest::keyClick(&memo, Qt::Key_Insert);
    EXPECT_TRUE(memo.overwriteMode());
    QTest::keyClicks(&memo, QStringLiteral("X"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Xbc"));
    QTest::keyClick(&memo, Qt::Key_Insert);
    QTest::keyClicks(&memo, QStringLiteral("Y"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("XYbc"));
}

class KeyboardConventions : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&dialog);
        first = new QLineEdit(&dialog);
        date = new TDateEdit(&dialog);
        memo = new TMemo(&dialog);
        check = new QCheckBox(QStringLiteral("&Check"), &dialog);
        ok = new QPushButton(QStringLiteral("&OK"), &dialog);
        for (QWidget* w :
             {static_cast<QWidget*>(first), static_cast<QWidget*>(date), static_cast<QWidget*>(memo),
              static_cast<QWidget*>(check), static_cast<QWidget*>(ok)})
            column->addWidget(w);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QDialog dialog;
    QLineEdit* first;
    TDateEdit* date;
    TMemo* memo;
    QCheckBox* check;
    QPushButton* ok;
};

TEST_F(KeyboardConventions, EnterMovesOnLikeTabButNotInMemosOrOnButtons) {
    EnterAsTab::install(&dialog);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(date->lineEdit()->hasFocus());
    QTest::keyClick(date->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(memo->document()->blockCount(), 2);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(KeyboardConventions, PlainLettersDoNotPressButtons) {
    AltOnlyLetters::install(&dialog);
    check->setFocus();
    QTest::keyClick(check, Qt::Key_C);
    EXPECT_FALSE(check->isChecked());
    // The button's own key still works.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->isChecked());
    // Text controls still take letters.
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("ok"));
    EXPECT_EQ(first->text(), QStringLiteral("ok"));
}
