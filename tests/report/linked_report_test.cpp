// A report whose order its first table gives alone (the purchase orders, grouped by their number)
// picks out its first records without its linked table, and joins each to its lines through the
// lines' index as the layout reaches it: page 1 costs no reading of every line, and every page is the
// one a report that joins every record and sorts the rows lays out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <memory>

#include "platform/report/dbf_row_source.h"
#include "platform/report/renderer.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/report/report_fixtures.h"

using namespace report;

namespace {

xbase::TableSpec indexedPurchases() {
    xbase::TableSpec spec = fixtures::purchaseSpec();
    spec.tags = {{"PONUM", "UPPER(PONUM)", "", false}, {"PODATE", "PODATE", "", true}};
    return spec;
}

xbase::TableSpec indexedLines() {
    xbase::TableSpec spec = fixtures::poItemSpec();
    spec.tags = {{"PONUM", "UPPER(PONUM)", "", false}, {"PRODUCT", "UPPER(PRODUCT)", "", false}};
    return spec;
}

std::string purchaseNumber(int i, int count) {
    const int n = 1000 + (i * 7919) % count - (i % 50 == 1 ? 1 : 0);  // some numbers twice
    return "PO-" + std::to_string(n);
}

// `count` purchase orders in an order of their own, each with up to four lines (every seventh none),
// appended a round at a time so that an order's lines lie far apart; some lines keep the number in
// lower case, some lines and orders are deleted. `lineNumber` may change the number a line keeps.
void writePurchases(const QString& dir, int count,
                    const std::function<std::string(int, std::string)>& lineNumber = {}) {
    auto purchases =
        xbase::CdxIndexSet::createTable(QDir(dir).filePath("PURCHASE.DBF").toStdString(), indexedPurchases());
    for (int i = 0; i < count; ++i) {
        purchases->appendBlank();
        purchases->putString(purchases->requireField("PONUM"), purchaseNumber(i, count));
        purchases->putString(purchases->requireField("VENDOR"), "Vendor " + std::to_string(i % 17));
        purchases->putDate(purchases->requireField("PODATE"),
                           *xbase::Date::fromYmd(2026, 1 + i % 12, 1 + i % 9));
        purchases->putNumber(purchases->requireField("TOTAL"), 10.5 * (i % 40));
        purchases->putNumber(purchases->requireField("PO_TAXRATE"), 7.25);
        if (i % 31 == 5)
            purchases->remove();
        purchases->flush();
    }
    auto lines =
        xbase::CdxIndexSet::createTable(QDir(dir).filePath("POITEM.DBF").toStdString(), indexedLines());
    int written = 0;
    for (int round = 0; round < 4; ++round)
        for (int k = 0; k < count; ++k) {
            const int i = (k * 37) % count;
            if (i % 7 == 0 || round > i % 4)
                continue;
            std::string number = purchaseNumber(i, count);
            if (i % 5 == 2 && round == 1)
                for (char& ch : number)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (lineNumber)
                number = lineNumber(i, number);
            lines->appendBlank();
            lines->putString(lines->requireField("PONUM"), number);
            lines->putString(lines->requireField("PRODUCT"),
                             "Part " + std::to_string(i) + "/" + std::to_string(round));
            lines->putNumber(lines->requireField("QTY"), 1 + (i + round) % 6);
            lines->putNumber(lines->requireField("PRICE"), 2.5 * round + i % 9);
            if (++written % 13 == 0)
                lines->remove();
            lines->flush();
        }
}

// The report's tables through the xBase engine, counting for each table the records walked (next)
// and the look-ups of linked records made. With `lookUps` false the tables find nothing by key.
class CountingSource : public RowSource {
public:
    explicit CountingSource(const QString& dir, bool lookUps = true) : tables_(dir), lookUps_(lookUps) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        return std::make_unique<Reader>(tables_.openTable(name), walked[name], lookedUp[name], lookUps_);
    }
    std::map<QString, std::atomic<int>> walked, lookedUp;

private:
    class Reader : public TableReader {
    public:
        Reader(std::unique_ptr<TableReader> inner, std::atomic<int>& walked, std::atomic<int>& lookedUp,
               bool lookUps)
            : inner_(std::move(inner)), walked_(walked), lookedUp_(lookedUp), lookUps_(lookUps) {}
        const std::vector<FieldInfo>& fields() const override { return inner_->fields(); }
        bool next() override {
            const bool found = inner_->next();
            walked_ += found ? 1 : 0;
            return found;
        }
        Value value(int index) override { return inner_->value(index); }
        std::int64_t position() const override { return inner_->position(); }
        std::int64_t recordCount() override { return inner_->recordCount(); }
        void seek(std::int64_t place) override { inner_->seek(place); }
        bool restart(int field, bool descending, const KeyRange& range) override {
            return inner_->restart(field, descending, range);
        }
        std::optional<std::vector<std::int64_t>> findByKey(int field, const QString& key) override {
            if (!lookUps_)
                return std::nullopt;
            ++lookedUp_;
            return inner_->findByKey(field, key);
        }

    private:
        std::unique_ptr<TableReader> inner_;
        std::atomic<int>& walked_;
        std::atomic<int>& lookedUp_;
        bool lookUps_;
    };
    DbfRowSource tables_;
    bool lookUps_;
};

using fixtures::expectThePagesOfTheSorted;
using fixtures::printed;

RunOptions everyPage(RunOptions options = {}) {
    options.everyPage = true;
    return options;
}

class LinkedReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        ASSERT_TRUE(dir.isValid());
        writeShippedReports(dir.path());
    }
    // The shipped purchase order with its text changed.
    ReportDefinition purchaseOrder(const QList<std::pair<QString, QString>>& changes = {}) {
        return fixtures::editedReport(dir.path(), QStringLiteral("PO.RPT"), changes);
    }

    QTemporaryDir dir;
};

}  // namespace

// Page 1 of the purchase order reads the orders once and looks up the lines of the order it shows
// (and the next, to know where the group ends): not one line is walked, at 200 orders as at 800.
TEST_F(LinkedReportTest, PageOneLooksUpTheLinesItShowsWithoutReadingTheRest) {
    for (const int orders : {200, 800}) {
        SCOPED_TRACE(orders);
        QTemporaryDir site;
        writeShippedReports(site.path());
        writePurchases(site.path(), orders);
        auto owned = std::make_unique<CountingSource>(site.path());
        CountingSource& reads = *owned;
        auto pages = openReport(readReportDefinition(site.filePath("PO.RPT")), std::move(owned));
        ASSERT_TRUE(pages->hasPage(0));
        pages->page(0);
        EXPECT_EQ(reads.walked["POITEM.DBF"].load(), 0);
        EXPECT_LE(reads.lookedUp["POITEM.DBF"].load(), 3);
        EXPECT_LE(reads.walked["PURCHASE.DBF"].load(), orders);
        EXPECT_TRUE(pages->holdsFirstRowsOnly());
    }
}

// Each purchase order report, page by page as a reader pages through it (on past the first records
// picked out, which sorts every row), against the same report joining every record and sorting the
// rows: the same pages, item for item, the lines' counts in the group footers included.
TEST_F(LinkedReportTest, PagesJoinedAsTheyAreLaidOutAreThePagesOfTheSortedJoin) {
    const int orders = 600;  // more than the first records picked out for the first pages
    struct Case {
        const char* name;
        ReportDefinition definition;
        RunOptions options;
        bool linesWalkedForPageOne = false;
    };
    RunOptions someLines;
    someLines.selection = QStringLiteral("{POItem.QTY} > 2");
    RunOptions someOrders;
    someOrders.selection = QStringLiteral("{Purchase.VENDOR} <> \"Vendor 3\"");
    writePurchases(dir.path(), orders);
    const Case cases[] = {
        {"by number", purchaseOrder(), {}, false},
        {"only lines of more than two", purchaseOrder(), someLines, false},
        {"some vendors", purchaseOrder(), someOrders, false},
        {"by date, walked by its index",
         purchaseOrder({{"UpperCase (Trim ({Purchase.PONUM}))", "{Purchase.PODATE}"}}),
         {},
         false},
        {"grouped by a line's field: joined whole",
         purchaseOrder({{"UpperCase (Trim ({Purchase.PONUM}))", "{POItem.TYPE}"}}),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageModel sorted = openReport(c.definition, std::make_unique<CountingSource>(dir.path(), false),
                                            everyPage(c.options))
                                     ->allPages();
        auto owned = std::make_unique<CountingSource>(dir.path());
        CountingSource& reads = *owned;
        auto pages = openReport(c.definition, std::move(owned), c.options);
        ASSERT_TRUE(pages->hasPage(0));
        EXPECT_EQ(reads.walked["POITEM.DBF"].load() > 0, c.linesWalkedForPageOne);
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
        EXPECT_EQ(pages->pageCount(), int(sorted.pages.size()));
    }
}

// Lines the index cannot find as the report links them (a number kept with leading blanks), and an
// order number the index may upper-case otherwise than the report: the lines are read whole instead,
// and the pages are those of the sorted join still.
TEST_F(LinkedReportTest, LinesTheIndexCannotFindAreJoinedFromTheLinesReadWhole) {
    struct Case {
        const char* name;
        std::function<std::string(int, std::string)> lineNumber;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"a line's number after blanks",
         [](int i, std::string number) { return i == 3 ? "  " + number : number; },
         {}},
        {"the first order's number not plain text",
         {},
         [](const QString& directory) {
             // An order sorting first, with lines of its own (one in lower case).
             auto purchases = xbase::Table::open(QDir(directory).filePath("PURCHASE.DBF").toStdString());
             purchases->appendBlank();
             purchases->putString(purchases->requireField("PONUM"), "A-\xC9T\xC9");
             purchases->flush();
             auto lines = xbase::Table::open(QDir(directory).filePath("POITEM.DBF").toStdString());
             for (const char* number : {"A-\xC9T\xC9", "a-\xE9t\xE9", "A-ETE"}) {
                 lines->appendBlank();
                 lines->putString(lines->requireField("PONUM"), number);
                 lines->putString(lines->requireField("PRODUCT"), std::string("Summer part ") + number);
                 lines->flush();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir site;
        writeShippedReports(site.path());
        writePurchases(site.path(), 120, c.lineNumber);
        if (c.change)
            c.change(site.path());
        const ReportDefinition po = readReportDefinition(site.filePath("PO.RPT"));
        const PageModel sorted =
            openReport(po, std::make_unique<CountingSource>(site.path(), false), everyPage())->allPages();
        auto owned = std::make_unique<CountingSource>(site.path());
        CountingSource& reads = *owned;
        auto pages = openReport(po, std::move(owned));
        ASSERT_TRUE(pages->hasPage(0));
        EXPECT_GT(reads.walked["POITEM.DBF"].load(), 0) << "the lines were read whole for page 1";
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
    }
}

// The look-up itself: the records of a key in record order, whatever their case and however many
// blanks follow, deleted ones left out; nothing for a key longer than the field; no answer for a key
// that is not plain text, a field without an index on its upper case, or a table without an index.
TEST_F(LinkedReportTest, TheLinesOfANumberAreFoundThroughTheIndex) {
    {
        auto lines =
            xbase::CdxIndexSet::createTable(dir.filePath("POITEM.DBF").toStdString(), indexedLines());
        for (const auto& [number, deleted] : std::vector<std::pair<std::string, bool>>{{"PO-1", false},
                                                                                       {"PO-2", false},
                                                                                       {"po-1", false},
                                                                                       {"PO-1", true},
                                                                                       {"PO-10", false},
                                                                                       {"", false},
                                                                                       {"Po-1", false}}) {
            lines->appendBlank();
            lines->putString(lines->requireField("PONUM"), number);
            if (deleted)
                lines->remove();
            lines->flush();
        }
        auto bare = xbase::Table::create(dir.filePath("BARE.DBF").toStdString(), fixtures::poItemSpec());
        bare->appendBlank();
        bare->putString(bare->requireField("PONUM"), "PO-1");
        bare->flush();
    }
    DbfRowSource tables(dir.path());
    auto lines = tables.openTable("POITEM.DBF");
    const int ponum = lines->fieldIndex("PONUM");
    using Places = std::vector<std::int64_t>;
    EXPECT_EQ(lines->findByKey(ponum, "PO-1"), Places({1, 3, 7}));
    EXPECT_EQ(lines->findByKey(ponum, "PO-10"), Places({5}));
    EXPECT_EQ(lines->findByKey(ponum, ""), Places({6}));
    EXPECT_EQ(lines->findByKey(ponum, "PO-3"), Places());
    EXPECT_EQ(lines->findByKey(ponum, "PO-1-AND-MORE-THAN-FIFTEEN"), Places());
    EXPECT_EQ(lines->findByKey(ponum, QString::fromUtf8("PO-É")), std::nullopt);
    EXPECT_EQ(lines->findByKey(ponum, "PO\t1"), std::nullopt);
    EXPECT_EQ(lines->findByKey(lines->fieldIndex("PART_NUM"), "PO-1"), std::nullopt);
    EXPECT_EQ(lines->findByKey(lines->fieldIndex("QTY"), "1"), std::nullopt);
    // The place found is the record read.
    lines->seek(7);
    EXPECT_EQ(lines->value(ponum).text, "Po-1");
    auto bare = tables.openTable("BARE.DBF");
    EXPECT_EQ(bare->findByKey(bare->fieldIndex("PONUM"), "PO-1"), std::nullopt);
}
