// The component as the forms use it: shipped WO.RPT and PO.RPT printed for one order to PDF.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QToolButton>

#include "platform/report/crpe.h"
#include "platform/report/formula.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_runner.h"
#include "platform/report/shipped_reports.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/scripted_messages.h"

using namespace report;

namespace {

class Forwarding : public RowSource {
public:
    explicit Forwarding(RowSource& target) : target_(target) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override { return target_.openTable(name); }

private:
    RowSource& target_;
};

class CrpeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeShippedReports(dir.path());
        fixtures::addTables(tables);
        fixtures::addSampleRecords(tables);
        engine.setRowSourceFactory([this](const QString& directory) {
            seenDirectory = directory;
            return std::make_unique<Forwarding>(tables);
        });
        engine.Destination = ReportDestination::ToPrinter;
        engine.OutputFile = pdf();
    }

    QString pdf() const { return dir.filePath("out.pdf"); }

    QTemporaryDir dir;
    MemoryRowSource tables;
    TCrpe engine;
    QString seenDirectory;
};

}  // namespace

TEST_F(CrpeTest, WorkOrderPrintsTheSelectedOrderOnly) {
    engine.ReportName = dir.filePath("WO.RPT");
    engine.ReportTitle = "Work Order";
    engine.SelectionFormula = QStringList{"{Tasks.wo_num} = " + formulaLiteral(Value::ofNumber(12))};
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(seenDirectory, QDir(dir.path()).absolutePath());
    EXPECT_EQ(engine.lastOutputFile(), pdf());

    const QString text = fixtures::pdfText(pdf());
    for (const char* expected : {"WORK ORDER", "Bob Brenner", "Printer jams on tray 2", "Tech Bob Brenner",
                                 "555-0112 x42", "03/12/1997", "Description of order 12",
                                 "Resolution of order 12", "1.500", "$60.00", "Open", "Page 1 of 1"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    for (const char* other : {"Alice", "Carol", "Mallory", "order 11", "order 13"})
        EXPECT_FALSE(text.contains(other)) << other;
    EXPECT_EQ(fixtures::pdfPageCount(pdf()), 1);
}

TEST_F(CrpeTest, PurchaseOrderPrintsItsLinesTotalsAndAddresses) {
    engine.ReportName = dir.filePath("po.rpt");  // found whatever the case of its name
    engine.ReportTitle = "Purchase Order";
    engine.SelectionFormula = QStringList{"{Purchase.Ponum}=\"PO-7\""};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();

    const QString text = fixtures::pdfText(pdf());
    for (const char* expected :
         {"Purchase Order", "PO-7", "Acme Supply", "1 Industrial Way", "Toner cartridge", "60.00",
          "Network cable", "40.00", "$100.00", "Tax (8.250%):", "$8.25", "$5.00", "$113.25",
          "Receiving Dock B", "PO Box 77", "Deliver before noon", "Net 30"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    for (const char* other : {"Zenith", "Zip drive", "PO-70", "Empty Orders", "Deleted line"})
        EXPECT_FALSE(text.contains(other)) << other;
}

TEST_F(CrpeTest, EveryOrderOfASelectionStartsItsOwnPage) {
    engine.ReportName = dir.filePath("PO.RPT");
    engine.SelectionFormula = QStringList{"{Purchase.Ponum} in \"PO-7\" to \"PO-8\""};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    ASSERT_EQ(fixtures::pdfPageCount(pdf()), 3);
    EXPECT_TRUE(fixtures::pdfText(pdf(), 2).contains("Zip drive"));
    EXPECT_FALSE(fixtures::pdfText(pdf(), 2).contains("Toner"));
    // An order without lines still prints its header and totals.
    EXPECT_TRUE(fixtures::pdfText(pdf(), 3).contains("Empty Orders Inc"));
    EXPECT_TRUE(fixtures::pdfText(pdf(), 3).contains("$0.00"));
}

TEST_F(CrpeTest, SummaryDateRangeSelectsOnlyOrdersCompletedInIt) {
    fixtures::addSampleRecords(tables);  // more open orders
    tables.addRecord("TASKS.DBF",
                     {{"WO_NUM", 20}, {"REQUEST", "Dora Early"}, {"COMPLETED", QDate(1996, 12, 31)}});
    tables.addRecord("TASKS.DBF",
                     {{"WO_NUM", 21}, {"REQUEST", "Erin First"}, {"COMPLETED", QDate(1997, 1, 1)}});
    tables.addRecord("TASKS.DBF",
                     {{"WO_NUM", 22}, {"REQUEST", "Finn Last"}, {"COMPLETED", QDate(1997, 3, 31)}});
    tables.addRecord("TASKS.DBF",
                     {{"WO_NUM", 23}, {"REQUEST", "Gail Late"}, {"COMPLETED", QDate(1997, 4, 1)}});
    engine.ReportName = dir.filePath("WO.RPT");
    engine.GroupSelectionFormula =
        QStringList{"{Tasks.Completed} in Date (1997, 01, 01) to Date (1997, 03, 31)"};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    const QString text = fixtures::pdfText(pdf());
    EXPECT_TRUE(text.contains("Erin First"));
    EXPECT_TRUE(text.contains("Finn Last"));
    for (const char* other : {"Dora", "Gail", "Alice", "Bob", "Carol"})
        EXPECT_FALSE(text.contains(other)) << other;
}

TEST_F(CrpeTest, AFormulaErrorIsReportedAndNothingPrints) {
    struct Case {
        QString selection;
        QString message;
    };
    const Case cases[] = {
        {"{Tasks.wo_num} = ", "expected a value"}, {"{Tasks.wo_num} = 12 or", "expected a value"},
        {"{Tasks.wo_num} = abc", "found \"abc\""}, {"{Tasks.wo_num}", "True or False"},
        {"{Tasks.nosuch} = 1", "is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.toStdString());
        ScriptedMessages messages;
        messages.expect(c.message);
        engine.SelectionFormula = QStringList{c.selection};
        engine.ReportName = dir.filePath("WO.RPT");
        EXPECT_FALSE(engine.Execute());
        EXPECT_TRUE(engine.lastError().contains("Selection formula"));
        EXPECT_FALSE(QFile::exists(pdf()));
        EXPECT_EQ(tables.openReaders(), 0);
    }
}

TEST_F(CrpeTest, MissingOrForeignReportFileIsReported) {
    ScriptedMessages messages;
    messages.expect("is missing").expect("is not a report file");
    engine.ReportName = dir.filePath("NOSUCH.RPT");
    EXPECT_FALSE(engine.Execute());
    QFile old(dir.filePath("OLD.RPT"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("\x01\x00\x02\xffPK binary report", 21));
    old.close();
    engine.ReportName = dir.filePath("OLD.RPT");
    EXPECT_FALSE(engine.Execute());
    EXPECT_FALSE(QFile::exists(pdf()));
}

TEST_F(CrpeTest, RelativeReportNameIsTakenFromTheCurrentDirectory) {
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    engine.ReportName = "WO.RPT";
    engine.SelectionFormula = QStringList{"{Tasks.wo_num} = 13"};
    const bool ok = engine.Execute();
    QDir::setCurrent(cwd);
    ASSERT_TRUE(ok) << engine.lastError().toStdString();
    EXPECT_TRUE(fixtures::pdfText(pdf()).contains("Carol Cruz"));
}

TEST_F(CrpeTest, PrinterChosenInTheDialogAsAFileGetsThePages) {
    QPrinter chosen;
    chosen.setOutputFormat(QPrinter::PdfFormat);
    chosen.setOutputFileName(dir.filePath("chosen.pdf"));
    engine.setPrinter(chosen);
    engine.OutputFile.clear();
    engine.ReportName = dir.filePath("WO.RPT");
    engine.SelectionFormula = QStringList{"{Tasks.wo_num} = 11"};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    EXPECT_EQ(engine.PrinterPort, dir.filePath("chosen.pdf"));
    EXPECT_TRUE(fixtures::pdfText(dir.filePath("chosen.pdf")).contains("Alice Anders"));
}

TEST_F(CrpeTest, PreviewWindowPagesZoomsAndCloses) {
    tables.addRecord("TASKS.DBF",
                     {{"WO_NUM", 30}, {"REQUEST", "Long Memo"}, {"DESCRIPT", fixtures::numberedText(150)}});
    engine.Destination = ReportDestination::ToWindow;
    engine.WindowState = Qt::WindowMaximized;
    engine.ReportName = dir.filePath("WO.RPT");
    engine.SelectionFormula = QStringList{"{Tasks.wo_num} = 30"};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
    preview->setWindowTitle("Work orders of the week");  // as the catalogue names its previews
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ASSERT_TRUE(fixtures::waitForCount(*preview));
    const int count = preview->knownPageCount();
    ASSERT_GE(count, 2);
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    preview->nextButton()->click();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 1));
    preview->lastButton()->click();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, count - 1));
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    preview->firstButton()->click();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    preview->setZoom(2.0);
    EXPECT_EQ(preview->zoom(), 2.0);
    preview->closeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    EXPECT_EQ(engine.ReportWindowHandle(), nullptr);
}

// However long the report, the preview opens having laid out its first page only, and holds no more
// than a few pages while the reader goes through it; printed, the pages go out one at a time.
TEST_F(CrpeTest, ALongReportIsLaidOutAsItsPagesAreShown) {
    for (int i = 0; i < 3000; ++i)
        tables.addRecord("TASKS.DBF",
                         {{"WO_NUM", 1000 + i}, {"REQUEST", QStringLiteral("Requestor %1").arg(i % 97)}});
    {
        // The status report, on the fields these work orders have.
        QFile file(dir.filePath("WOSTATUS.RPT"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        text.replace("OPENDATE", "REQDATE").replace("CLSDDATE", "COMPLETED");
        file.resize(0);
        file.write(text);
    }
    engine.Destination = ReportDestination::ToWindow;
    engine.ReportName = dir.filePath("WOSTATUS.RPT");
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ASSERT_TRUE(fixtures::waitForCount(*preview));
    auto* pages = dynamic_cast<ReportPages*>(&preview->pages());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pagesBuilt(), 1) << "page 1 shown, nothing else laid out";
    const int count = preview->knownPageCount();
    ASSERT_GT(count, 40);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of %1").arg(count));
    for (int i = 1; i < count; ++i) {
        preview->nextButton()->click();
        ASSERT_TRUE(fixtures::waitUntilShown(*preview, i));
        EXPECT_LE(pages->pagesHeld(), int(ReportPages::kHeldPages));
    }
    preview->close();

    engine.Destination = ReportDestination::ToPrinter;
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    EXPECT_EQ(fixtures::pdfPageCount(pdf()), count);
    EXPECT_TRUE(fixtures::pdfText(pdf(), count).contains(QStringLiteral("Page %1 of %1").arg(count)));
}
