// The workstation selector on a fixture WORKSTAT.DBF: picking by name and by number, numbers typed by
// hand, numbers that are no workstation, and Cancel.

#include "tests/core/viewers_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/ws_selector.h"
#include "platform/ui/lookup_combo.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

namespace {

class WSSelectorTest : public ViewerDirectory {
protected:
    void SetUp() override {
        ViewerDirectory::SetUp();
        // Spelt as an older installation may have it; the index file follows the table's spelling.
        writeTable("WORKSTAT.DBF", QStringLiteral("workstat.dbf"),
                   {{{"WS_NUM", "12"}, {"NAME", "Adams, Carl"}},
                    {{"WS_NUM", "7"}, {"NAME", "Smith, Bob"}},
                    {{"WS_NUM", "1"}, {"NAME", "Jones, Ann"}},
                    {{"WS_NUM", "999999"}, {"NAME", "Unassigned Equipment"}}});
    }
    // Chooses the row showing `text` from the box's list, as a click in the open list does.
    static void choose(ui::TDBLookupComboPlus* box, const QString& text) {
        const int row = box->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        box->setCurrentIndex(row);
        emit box->activated(row);
    }
    static QStringList listOf(const ui::TDBLookupComboPlus* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i).trimmed();
        return items;
    }
};

TEST_F(WSSelectorTest, PickingByNameReturnsThatWorkstation) {
    ModalDriver driver;
    driver.next<TfrmWSSelectorDlg>([](TfrmWSSelectorDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Work-Station Selector"));
        EXPECT_EQ(listOf(d.cboName),
                  (QStringList{"Adams, Carl", "Jones, Ann", "Smith, Bob", "Unassigned Equipment"}))
            << "names in name order";
        EXPECT_EQ(listOf(d.cboWSNum), (QStringList{"1", "7", "12", "999999"})) << "numbers in number order";
        choose(d.cboName, QStringLiteral("Smith, Bob"));
        EXPECT_EQ(d.cboWSNum->currentText(), QStringLiteral("7"));
        d.BtnOK->click();
    });
    QString name = QStringLiteral("left over");
    EXPECT_EQ(SelectWorkStation(nullptr, name), 7);
    EXPECT_EQ(name, QStringLiteral("Smith, Bob"));
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hour-glass is gone";
}

TEST_F(WSSelectorTest, PickingByNumberFillsTheName) {
    ModalDriver driver;
    driver.next<TfrmWSSelectorDlg>([](TfrmWSSelectorDlg& d) {
        choose(d.cboWSNum, QStringLiteral("12"));
        EXPECT_EQ(d.cboName->currentText(), QStringLiteral("Adams, Carl"));
        d.BtnOK->click();
    });
    int number = 3;
    EXPECT_TRUE(SelectWorkStationNumber(nullptr, number));
    EXPECT_EQ(number, 12);

    // A number typed in full and left is taken up as a choice.
    driver.next<TfrmWSSelectorDlg>([](TfrmWSSelectorDlg& d) {
        QTest::keyClicks(d.cboWSNum->lineEdit(), QStringLiteral("1"));
        d.cboWSNum->validate();  // what leaving the box does
        EXPECT_EQ(d.cboName->currentText(), QStringLiteral("Jones, Ann"));
        d.BtnOK->click();
    });
    QString name;
    EXPECT_EQ(SelectWorkStation(nullptr, name), 1);
    EXPECT_EQ(name, QStringLiteral("Jones, Ann"));
    EXPECT_TRUE(driver.done());
}

TEST_F(WSSelectorTest, NumberAndNameAlwaysBelongToTheSameWorkstation) {
    struct Case {
        const char* what;
        const char* chosenName;  // chosen from the name list first, or nullptr
        const char* typedNumber;
        int number;
        const char* name;
    };
    const Case cases[] = {
        {"number typed, name box empty", nullptr, "7", 7, "Smith, Bob"},
        {"name chosen, then another number typed", "Jones, Ann", "12", 12, "Adams, Carl"},
        {"number typed with blanks", nullptr, " 999999 ", 999999, "Unassigned Equipment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModalDriver driver;
        driver.next<TfrmWSSelectorDlg>([&](TfrmWSSelectorDlg& d) {
            if (c.chosenName)
                choose(d.cboName, QString::fromLatin1(c.chosenName));
            d.cboWSNum->setEditText(QString::fromLatin1(c.typedNumber));  // typed, never chosen
            d.BtnOK->click();
        });
        QString name;
        EXPECT_EQ(SelectWorkStation(nullptr, name), c.number);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_TRUE(driver.done());
    }
}

TEST_F(WSSelectorTest, ANumberThatIsNoWorkstationKeepsTheDialogOpen) {
    for (const char* typed : {"555", "abc", ""}) {
        SCOPED_TRACE(typed);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Please select a valid Work-Station"));
        ModalDriver driver;
        driver.next<TfrmWSSelectorDlg>([&](TfrmWSSelectorDlg& d) {
            d.cboWSNum->setEditText(QString::fromLatin1(typed));
            d.BtnOK->click();
            EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            d.btnCancel->click();
        });
        int number = 42;
        EXPECT_FALSE(SelectWorkStationNumber(nullptr, number));
        EXPECT_EQ(number, 42) << "Cancel leaves the number as it was";
        EXPECT_TRUE(messages.allAnswered());
    }
    ModalDriver driver;
    driver.next<TfrmWSSelectorDlg>([](TfrmWSSelectorDlg& d) {
        choose(d.cboName, QStringLiteral("Smith, Bob"));
        d.reject();  // Escape
    });
    QString name = QStringLiteral("left over");
    EXPECT_EQ(SelectWorkStation(nullptr, name), -1);
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(WSSelectorTest, EnterMovesOnInsteadOfPressingOK) {
    ModalDriver driver;
    driver.next<TfrmWSSelectorDlg>([](TfrmWSSelectorDlg& d) {
        QApplication::setActiveWindow(&d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.cboName->setFocus();
        QTest::keyClick(d.cboName->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.cboWSNum->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == d.cboWSNum);
        d.reject();
    });
    QString name;
    EXPECT_EQ(SelectWorkStation(nullptr, name), -1);
    EXPECT_TRUE(driver.done());
}

TEST_F(WSSelectorTest, AWorkstationTableThatCannotBeOpenedIsReported) {
    QFile::remove(path(QStringLiteral("workstat.dbf")));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("WORKSTAT.DBF: cannot open"));
    QString name = QStringLiteral("x");
    EXPECT_EQ(SelectWorkStation(nullptr, name), -1);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
