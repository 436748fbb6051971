// Printing one purchase order: the report file chosen, the custom form made from the standard one,
// and the selection of the one order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/report/crpe.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_print.h"
#include "tests/purchasing/po_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_messages.h"

namespace {

// Answers the print dialog; counts how often it was asked.
struct PrinterAnswer {
    explicit PrinterAnswer(bool ok) {
        previous = purchasing::setPrinterChooser([this, ok](QWidget*, QPrinter&) {
            ++asked;
            return ok;
        });
    }
    ~PrinterAnswer() { purchasing::setPrinterChooser(previous); }
    purchasing::PrinterChooser previous;
    int asked = 0;
};

}  // namespace

TEST(PrintPurchaseOrder, MissingStandardReportPrintsNothing) {
    pofixture::PurchasingDirectory dir;
    QFile::remove(dir.file("PO.RPT"));  // a new data directory ships the form
    ASSERT_FALSE(QFile::exists(dir.file("PO.RPT")));
    pofixture::ModuleOnDirectory dm(dir);
    QWidget owner;
    report::TCrpe* engine = nullptr;
    PrinterAnswer answer(true);
    ScriptedMessages messages;
    messages.expect("File PO.RPT is missing");
    EXPECT_FALSE(purchasing::PrintPurchaseOrder(&owner, engine, "101", dir.path()));
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(answer.asked, 0);
}

TEST(PrintPurchaseOrder, CustomFormIsMadeFromTheStandardOne) {
    pofixture::PurchasingDirectory dir;
    dir.addShippedReports();
    dir.setConfig("CUSTOMPO", true);
    pofixture::ModuleOnDirectory dm(dir);
    QWidget owner;
    report::TCrpe* engine = nullptr;
    PrinterAnswer answer(false);
    EXPECT_FALSE(purchasing::PrintPurchaseOrder(&owner, engine, "101", dir.path()));
    EXPECT_EQ(answer.asked, 1);
    ASSERT_TRUE(QFile::exists(dir.file("CustomPO.RPT")));
    QFile standard(dir.file("PO.RPT")), custom(dir.file("CustomPO.RPT"));
    ASSERT_TRUE(standard.open(QIODevice::ReadOnly) && custom.open(QIODevice::ReadOnly));
    EXPECT_EQ(standard.readAll(), custom.readAll());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->parent(), &owner);
    EXPECT_EQ(QDir(engine->ReportName), QDir(dir.file("CustomPO.RPT")));
    EXPECT_EQ(engine->WindowState, Qt::WindowMaximized);
}

TEST(PrintPurchaseOrder, PrintsTheOneOrder) {
    pofixture::PurchasingDirectory dir;
    dir.addShippedReports();
    dir.addOrders({{"101", QDate(2026, 1, 5), {}, {}, "Acme \"East\"", 10, ""}});
    pofixture::ModuleOnDirectory dm(dir);
    QTemporaryDir pdfs;
    qputenv("VK_PDF_DIR", pdfs.path().toLocal8Bit());
    QWidget owner;
    report::TCrpe* engine = nullptr;
    PrinterAnswer answer(true);
    const QString before = QDir::currentPath();
    EXPECT_TRUE(purchasing::PrintPurchaseOrder(&owner, engine, "101", dir.path()));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(QDir(engine->ReportName), QDir(dir.file("PO.RPT")));
    EXPECT_EQ(engine->ReportTitle, "Purchase Order");
    EXPECT_EQ(engine->SelectionFormula, QStringList{R"({Purchase.Ponum} = "101")"});
    EXPECT_EQ(engine->Destination, report::ReportDestination::ToPrinter);
    EXPECT_TRUE(QFile::exists(engine->lastOutputFile()));
    EXPECT_EQ(QDir(QDir::currentPath()), QDir(dir.path()));  // the data directory is current again
    QDir::setCurrent(before);
}
