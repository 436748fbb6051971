// The whole path: report files run over real tables of a data directory through the xBase engine.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/report/crpe.h"
#include "platform/report/dbf_row_source.h"
#include "platform/report/formula.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/table.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/scripted_messages.h"

using namespace report;

namespace {

struct Field {
    const char* name;
    std::variant<double, std::string, QDate> value;
};

void append(xbase::Table& t, std::initializer_list<Field> fields, bool deleted = false) {
    t.appendBlank();
    for (const Field& f : fields) {
        const int i = t.requireField(f.name);
        if (auto* n = std::get_if<double>(&f.value))
            t.putNumber(i, *n);
        if (auto* s = std::get_if<std::string>(&f.value)) {
            if (t.fields()[size_t(i)].type == 'M')
                t.putMemo(i, *s);
            else
                t.putString(i, *s);
        }
        if (auto* d = std::get_if<QDate>(&f.value))
            t.putDate(i, *xbase::Date::fromYmd(d->year(), d->month(), d->day()));
    }
    if (deleted)
        t.remove();
    t.flush();
}

class DbfReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeShippedReports(dir.path());
        engine.Destination = ReportDestination::ToPrinter;
        engine.OutputFile = dir.filePath("out.pdf");
    }
    std::unique_ptr<xbase::Table> create(const xbase::TableSpec& spec) {
        return xbase::Table::create(dir.filePath(QString::fromStdString(spec.fileName)).toStdString(), spec);
    }
    QString pdf() const { return engine.OutputFile; }

    QTemporaryDir dir;
    TCrpe engine;
};

}  // namespace

TEST_F(DbfReportTest, WorkOrderFromTheDataDirectoryWhileAnotherUserHoldsTheTableLocked) {
    {
        auto tasks = create(fixtures::tasksSpec());
        append(*tasks, {{"WO_NUM", 11.0}, {"REQUEST", std::string("Alice Anders")}});
        append(*tasks, {{"WO_NUM", 12.0}, {"REQUEST", std::string("Mallory Deleted")}}, true);
        append(*tasks, {{"WO_NUM", 12.0},
                        {"REQUEST", std::string("Bob Br\xe9nner")},  // Windows-1252 e acute
                        {"REQDATE", QDate(1997, 3, 12)},
                        {"DESCRIPT", std::string("Paper jam\r\non tray 2")},
                        {"CHARGE", 1234.5}});
    }
    auto otherUser = xbase::Table::open(dir.filePath("TASKS.DBF").toStdString());
    ASSERT_TRUE(otherUser->lockFile());

    engine.ReportName = dir.filePath("WO.RPT");
    engine.SelectionFormula = QStringList{fieldEquals("Tasks.wo_num", Value::ofNumber(12))};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    const QString text = fixtures::pdfText(pdf());
    for (const QString& expected : {QString::fromUtf8("Bob Brénner"), QString("03/12/1997"),
                                    QString("Paper jam"), QString("on tray 2"), QString("$1,234.50")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Alice"));
    EXPECT_FALSE(text.contains("Mallory"));
    EXPECT_TRUE(otherUser->fileLocked());
}

TEST_F(DbfReportTest, PurchaseOrderWithItsLinesFromTheDataDirectory) {
    {
        auto purchase = create(fixtures::purchaseSpec());
        append(*purchase, {{"PONUM", std::string("1001")},
                           {"VENDOR", std::string("Acme Supply")},
                           {"TOTAL", 113.25},
                           {"SHIPTO", std::string("Dock B")}});
        append(*purchase, {{"PONUM", std::string("1002")}, {"VENDOR", std::string("Zenith Parts")}});
        auto items = create(fixtures::poItemSpec());
        append(*items, {{"PONUM", std::string("1001")},
                        {"PRODUCT", std::string("Toner cartridge")},
                        {"QTY", 3.0},
                        {"PRICE", 20.0}});
        append(*items, {{"PONUM", std::string("1002")}, {"PRODUCT", std::string("Zip drive")}, {"QTY", 1.0}});
        append(*items, {{"PONUM", std::string("1001")}, {"PRODUCT", std::string("Removed line")}}, true);
    }
    engine.ReportName = dir.filePath("PO.RPT");
    engine.SelectionFormula = QStringList{"{Purchase.Ponum}=\"1001\""};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    const QString text = fixtures::pdfText(pdf());
    for (const char* expected : {"1001", "Acme Supply", "Toner cartridge", "60.00", "$113.25", "Dock B"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.toStdString();
    for (const char* other : {"1002", "Zenith", "Zip drive", "Removed line"})
        EXPECT_FALSE(text.contains(other)) << other;
}

TEST_F(DbfReportTest, ADescriptionOfSeveralPagesBreaksAcrossPagesLosingNoLine) {
    const int lines = 160;
    {
        auto tasks = create(fixtures::tasksSpec());
        append(*tasks, {{"WO_NUM", 7.0},
                        {"REQUEST", std::string("Long Memo")},
                        {"DESCRIPT", fixtures::numberedText(lines).toStdString()},
                        {"NOTE", std::string("Resolved at last")}});
    }
    engine.ReportName = dir.filePath("WO.RPT");
    engine.SelectionFormula = QStringList{"{Tasks.wo_num} = 7"};
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    const int pages = fixtures::pdfPageCount(pdf());
    ASSERT_GE(pages, 3);
    const QString all = fixtures::pdfText(pdf());
    for (int i = 1; i <= lines; ++i) {
        const QString line = QStringLiteral("Line %1 of the description").arg(i, 4, 10, QLatin1Char('0'));
        ASSERT_EQ(all.count(line), 1) << line.toStdString();
    }
    EXPECT_TRUE(fixtures::pdfText(pdf(), 1).contains("Line 0001"));
    EXPECT_TRUE(fixtures::pdfText(pdf(), 1).contains("Long Memo"));
    EXPECT_FALSE(fixtures::pdfText(pdf(), 2).contains("Long Memo")) << "the form's fields print once";
    EXPECT_TRUE(fixtures::pdfText(pdf(), 2).contains(QStringLiteral("Page 2 of %1").arg(pages)));
    int lastLinePage = 0;
    for (int p = 1; p <= pages && !lastLinePage; ++p)
        if (fixtures::pdfText(pdf(), p).contains("Line 0160"))
            lastLinePage = p;
    EXPECT_GE(lastLinePage, 3);
    EXPECT_GT(all.indexOf("Resolved at last"), all.indexOf("Line 0160"))
        << "the resolution follows the description";
    EXPECT_TRUE(fixtures::pdfText(pdf(), pages).contains("Technician signature"));
}

TEST_F(DbfReportTest, MissingTableIsReported) {
    ScriptedMessages messages;
    messages.expect("TASKS.DBF could not be opened");
    engine.ReportName = dir.filePath("WO.RPT");
    EXPECT_FALSE(engine.Execute());
    EXPECT_FALSE(QFile::exists(pdf()));
}
