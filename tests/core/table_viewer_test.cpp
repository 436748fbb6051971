// The table viewer on a fixture data directory: a workstation's program list and its audit log rows,
// and what happens when either cannot be shown.

#include "tests/core/viewers_fixture.h"

#include <QTest>

#include "core/table_viewer.h"
#include "platform/ui/grid.h"
#include "tests/support/modal_driver.h"
#include "tests/support/scripted_messages.h"

namespace {

class TableViewerTest : public ViewerDirectory {
protected:
    void writeAuditLog(const QString& name) {
        writeTable("AUDIT.DBF", name,
                   {{{"WS_NUM", "7"},
                     {"FIELD", "CPU"},
                     {"OLD_VALUE", "486"},
                     {"NEW_VALUE", "PENTIUM"},
                     {"AUDIT_DATE", "19980302"},
                     {"AUDIT_TIME", "10:15:00"}},
                    {{"WS_NUM", "12"}, {"FIELD", "SOFTWARE"}, {"OLD_VALUE", "NONE"}, {"NEW_VALUE", "Word"}},
                    {{"WS_NUM", "7"}, {"FIELD", "SOFTWARE"}, {"OLD_VALUE", "Excel"}, {"NEW_VALUE", "NONE"}}});
    }
    // What the viewer showed when it opened: rows of the first column and the column names.
    struct Shown {
        QStringList firstColumn;
        QStringList columns;
        bool readOnly = false;
        int result = -1;
    };
    static void look(TfrmTableViewer& v, Shown& shown) {
        const QAbstractItemModel* model = v.DBGrid1->model();
        for (int c = 0; c < model->columnCount(); ++c)
            shown.columns << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(); ++r)
            shown.firstColumn << model->index(r, 0).data().toString().trimmed();
        shown.readOnly = v.table.readOnly() && !(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_EQ(v.windowTitle(), QStringLiteral("Press Escape to Exit"));
        QTest::keyClick(v.DBGrid1, Qt::Key_Escape);
        shown.result = v.result();
    }
};

TEST_F(TableViewerTest, ShowsAProgramListFoundInAnyLetterCase) {
    writeTable("FI.DBF", QStringLiteral("Data/fi7.DBF"),
               {{{"FILE", "WINWORD.EXE"}, {"SIZE", " 3500000"}, {"PATH", "C:\\MSOFFICE\\"}},
                {{"FILE", "EXCEL.EXE"}, {"SIZE", " 4100000"}, {"PATH", "C:\\MSOFFICE\\"}}});
    Shown shown;
    ModalDriver driver;
    driver.next<TfrmTableViewer>([&](TfrmTableViewer& v) { look(v, shown); });
    ShowProgramFiles(nullptr, 7);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(shown.firstColumn, (QStringList{QStringLiteral("WINWORD.EXE"), QStringLiteral("EXCEL.EXE")}));
    EXPECT_EQ(shown.columns,
              (QStringList{QStringLiteral("FILE"), QStringLiteral("SIZE"), QStringLiteral("PATH")}));
    EXPECT_TRUE(shown.readOnly);
    EXPECT_EQ(shown.result, QDialog::Accepted) << "Escape closes with OK";
}

TEST_F(TableViewerTest, AProgramListThatCannotBeOpenedOnlyGivesTheMessage) {
    writeFile(QStringLiteral("Data/FI9.DBF"), QByteArray("not a table at all"));
    for (qint64 number : {12, 9, -1}) {
        SCOPED_TRACE(number);
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File not captured yet."));
        ModalDriver driver;  // no viewer may open
        ShowProgramFiles(nullptr, number);
        EXPECT_TRUE(messages.allAnswered());
    }
}

TEST_F(TableViewerTest, ShowsOnlyTheWorkstationsAuditRows) {
    writeAuditLog(QStringLiteral("audit.Dbf"));
    Shown shown;
    ModalDriver driver;
    driver.next<TfrmTableViewer>([&](TfrmTableViewer& v) {
        EXPECT_EQ(v.table.recordCount(), 2);
        look(v, shown);
    });
    ShowAuditLog(nullptr, 7);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(shown.firstColumn, (QStringList{QStringLiteral("7"), QStringLiteral("7")}));
    EXPECT_EQ(shown.columns.size(), 6);
    EXPECT_TRUE(shown.readOnly);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hour-glass is gone";

    // A workstation without audit rows gets an empty grid.
    Shown none;
    driver.next<TfrmTableViewer>([&](TfrmTableViewer& v) { look(v, none); });
    ShowAuditLog(nullptr, 99);
    EXPECT_TRUE(driver.done());
    EXPECT_TRUE(none.firstColumn.isEmpty());
}

TEST_F(TableViewerTest, AMissingOrDamagedAuditLogOnlyGivesTheMessage) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "missing");
        if (damaged)
            writeFile(QStringLiteral("AUDIT.DBF"), QByteArray(40, '\x03'));
        ScriptedMessages messages;
        messages.expect(QStringLiteral("File not captured yet."));
        ModalDriver driver;
        ShowAuditLog(nullptr, 7);
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

}  // namespace
