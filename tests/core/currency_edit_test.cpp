#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <clocale>

#include "core/currency_edit.h"

namespace {

// A window with the currency edit and a second control to move the focus to.
class CurrencyEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        edit = new core::TCurrencyEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();  // the edit starts without the focus, as when the window opens elsewhere
    }

    void enter() {
        edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(edit->hasFocus());
    }
    void leave() {
        other->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(edit->hasFocus());
    }

    QWidget window;
    core::TCurrencyEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(CurrencyEditTest, StartsWithTheDefaultsAndShowsZeroByFormat) {
    EXPECT_EQ(edit->displayFormat(), QStringLiteral("$,0.00;($,0.00)"));
    EXPECT_EQ(edit->value(), 0.0);
    EXPECT_EQ(edit->text(), QStringLiteral("$0.00"));
    EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
    edit->setSuppressZero(true);
    EXPECT_EQ(edit->text(), QString());
}

TEST_F(CurrencyEditTest, TypedKeysBecomeTheValueWhenLeaving) {
    const struct {
        const char* format;
        bool suppressZero;
        const char* typed;
        const char* whileEditing;
        double value;
        const char* shown;
    } cases[] = {
        {"0", true, "12", "12", 12, "12"},
        {"0", true, "1a,b2 x", "12", 12, "12"},   // letters, commas and blanks swallowed
        {"0.00", true, "1.2.3", "1.2.3", 0, ""},  // two decimal points read as nothing
        {"$,0.00;($,0.00)", false, "1.2.3", "1.2.3", 0, "$0.00"},
        {"$,0.00;($,0.00)", false, "1234.5", "1234.5", 1234.5, "$1,234.50"},
        {"0.00", true, ".75", ".75", 0.75, "0.75"},
        {"0.00", true, "5.", "5.", 5, "5.00"},
        {"0.00", true, "", "", 0, ""},
        {"0", true, "12-3", "12-3", 123, "123"},         // a minus inside the number is dropped
        {"0.00", false, "-4.5", "-4.5", -4.5, "-4.50"},  // and in front of it makes it negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->setValue(0);
        edit->setSuppressZero(c.suppressZero);
        edit->setDisplayFormat(c.format);
        enter();
        QTest::keyClicks(edit, c.typed);  // replaces the selected text
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.whileEditing));
        leave();
        EXPECT_DOUBLE_EQ(edit->value(), c.value);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
    }
}

TEST_F(CurrencyEditTest, EnteringShowsTheBareNumberSelected) {
    edit->setValue(1234.5);
    EXPECT_EQ(edit->text(), QStringLiteral("$1,234.50"));
    enter();
    EXPECT_EQ(edit->text(), QStringLiteral("1234.50"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1234.50"));

    // Editing keys still work; the value is read again on leaving.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "25");
    leave();
    EXPECT_DOUBLE_EQ(edit->value(), 1234.25);
    EXPECT_EQ(edit->text(), QStringLiteral("$1,234.25"));
}

TEST_F(CurrencyEditTest, NegativeValueKeepsItsSignThroughAnEdit) {
    edit->setValue(-5);
    EXPECT_EQ(edit->text(), QStringLiteral("($5.00)"));
    enter();
    EXPECT_EQ(edit->text(), QStringLiteral("-5.00"));
    leave();
    EXPECT_DOUBLE_EQ(edit->value(), -5);
    EXPECT_EQ(edit->text(), QStringLiteral("($5.00)"));
}

TEST_F(CurrencyEditTest, SettingTheSameValueOrFormatLeavesTheTextAlone) {
    edit->setValue(7);
    edit->setText(QStringLiteral("typed"));
    edit->setValue(7);
    edit->setDisplayFormat(edit->displayFormat());
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    edit->setDisplayFormat(QStringLiteral("0"));
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
}

TEST_F(CurrencyEditTest, ExitSignalSeesTheNewValueAndText) {
    double seenValue = -1;
    QString seenText;
    QObject::connect(edit, &core::TCurrencyEdit::exited, [&] {
        seenValue = edit->value();
        seenText = edit->text();
    });
    enter();
    QTest::keyClicks(edit, "42");
    leave();
    EXPECT_DOUBLE_EQ(seenValue, 42);
    EXPECT_EQ(seenText, QStringLiteral("$42.00"));
}

TEST_F(CurrencyEditTest, CommaDecimalLocaleReadsAndShowsTheSame) {
    const QLocale savedLocale;
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // when installed; the Qt default changes in any case

    enter();
    QTest::keyClicks(edit, "12.50");
    leave();
    EXPECT_DOUBLE_EQ(edit->value(), 12.5);
    EXPECT_EQ(edit->text(), QStringLiteral("$12.50"));
    edit->setValue(1234.5);
    EXPECT_EQ(edit->text(), QStringLiteral("$1,234.50"));

    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(savedLocale);
}

}  // namespace
