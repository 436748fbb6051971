// Selection, sorting, grouping, summaries and page layout of the engine, read back from its pages.
#include <gtest/gtest.h>

#include <functional>

#include "platform/report/report_runner.h"
#include "tests/report/report_fixtures.h"

using namespace report;

namespace {

// The rectangle's top is 0 within its section and it is 12 high; `x` and `w` place it across the
// line.
ReportObject textObject(const QString& text, double x = 0, double w = 200) {
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.text = text;
    o.rect = QRectF(x, 0, w, 12);
    return o;
}
// A field is 150 wide. An empty format leaves the default, which prints CHARGE with two decimals;
// format "0" prints WO_NUM as "2".
ReportObject fieldObject(const QString& formula, double x = 0, const QString& format = {}) {
    ReportObject o;
    o.kind = ObjectKind::Field;
    o.formula = formula;
    o.format = format;
    o.rect = QRectF(x, 0, 150, 12);
    return o;
}
// Starts from `fieldObject`, so a summary gets the same 150 width and default format as a field.
ReportObject summaryObject(SummaryOp op, const QString& formula, double x, bool overReport = false) {
    ReportObject o = fieldObject(formula, x);
    o.kind = ObjectKind::Summary;
    o.op = op;
    o.overReport = overReport;
    return o;
}
// Height defaults to 14, a little more than the 12-high objects; the remaining `Section` members
// keep their defaults.
Section section(std::vector<ReportObject> objects, double height = 14) {
    return Section{height, std::move(objects)};
}

// Every text on every page, one line per item in drawing order, pages separated by "--".
QString pagesText(const PageModel& m) {
    QStringList out;
    for (size_t p = 0; p < m.pages.size(); ++p) {
        if (p)
            out << "--";
        // Non-text items and empty texts are skipped, so an average or maximum over nothing adds
        // no line. The page index and count are passed so "Page N of M" texts resolve.
        for (const DrawItem& item : m.pages[p].items)
            if (item.kind == DrawItem::Kind::Text && !itemText(item, int(p), int(m.pages.size())).isEmpty())
                out << itemText(item, int(p), int(m.pages.size()));
    }
    return out.join('\n');
}

// Five tasks are added out of order (3, 1, 4, 2, 5) across three types, with charges totalling
// 105.50. `byType` groups them by type, with a "Type" heading and a footer of subtotal and count,
// lists WO_NUM and charge per row, and ends with a grand sum, average and maximum order number.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::addTables(tables);
        // `completed` defaults to a null date, so only task 5 has a completion date, which the
        // date-range case below uses.
        const auto task = [&](int num, const char* type, double charge, QDate completed = {}) {
            tables.addRecord("TASKS.DBF",
                             {{"WO_NUM", num}, {"TYPE", type}, {"CHARGE", charge}, {"COMPLETED", completed}});
        };
        task(3, "Printer", 30);
        task(1, "Network", 10);
        task(4, "Printer", 40);
        task(2, "Network", 20.5);
        task(5, "Software", 5, QDate(1997, 2, 1));
        byType.title = "Charges by type";
        byType.tables.push_back({"Tasks", "TASKS.DBF", {}, {}});
        // With this flag set, rows within a group come out in falling WO_NUM order: Network prints
        // 2 before 1.
        byType.sort.push_back({"{Tasks.WO_NUM}", true});
        byType.groups.push_back(
            {"{Tasks.TYPE}",
             {section({textObject("Type"), fieldObject("{Tasks.TYPE}", 100)})},
             {section({textObject("Subtotal"), summaryObject(SummaryOp::Sum, "{Tasks.CHARGE}", 100),
                       summaryObject(SummaryOp::Count, "{Tasks.WO_NUM}", 300)})}});
        byType.details.push_back(
            section({fieldObject("{Tasks.WO_NUM}", 0, "0"), fieldObject("{Tasks.CHARGE}", 100)}));
        byType.reportFooter.push_back(
            section({textObject("Grand total"), summaryObject(SummaryOp::Sum, "{Tasks.CHARGE}", 100),
                     summaryObject(SummaryOp::Average, "{Tasks.CHARGE}", 200),
                     summaryObject(SummaryOp::Maximum, "{Tasks.WO_NUM}", 300)}));
    }

    MemoryRowSource tables;
    ReportDefinition byType;
};

}  // namespace

TEST_F(RunnerTest, GroupsSortAndSummarise) {
    // All three groups and the footer fit on one page, hence the size check.
    const PageModel m = runReport(byType, tables);
    ASSERT_EQ(m.pages.size(), 1u);
    EXPECT_EQ(m.title, "Charges by type");
    // Groups appear in type order. The grand total is 10 + 20.5 + 30 + 40 + 5 = 105.50, its
    // average 105.50 / 5 = 21.10, and the largest order number 5.
    EXPECT_EQ(
        pagesText(m).split('\n'),
        QStringList(
            {"Type",        "Network",  "2",     "20.50", "1",        "10.00", "Subtotal", "30.50", "2",  //
             "Type",        "Printer",  "4",     "40.00", "3",        "30.00", "Subtotal", "70.00", "2",  //
             "Type",        "Software", "5",     "5.00",  "Subtotal", "5.00",  "1",                       //
             "Grand total", "105.50",   "21.10", "5"}));
}

// Group keys that differ in letter case alone sort together, their rows in the order of the next
// key, and each run of one key is a group of its own; the same with a few groups or thousands.
TEST_F(RunnerTest, GroupsThatDifferInCaseAloneSortTogetherAndSplitWhereTheyChange) {
    // Each new task has a charge of 1, so its subtotal prints "1.00".
    const auto task = [&](int num, const QString& type) {
        tables.addRecord("TASKS.DBF", {{"WO_NUM", num}, {"TYPE", type}, {"CHARGE", 1}});
    };
    task(6, "printer");
    task(7, "PRINTER");
    task(0, "network");
    RunOptions every;  // every row sorted at once
    every.everyPage = true;
    const QString few = pagesText(runReport(byType, tables, every));
    // Cut before "Grand total" so the group text can be compared with the much longer run below,
    // whose totals differ. The trailing "" in the expected list is the line break left before the
    // cut.
    const QString groups = few.left(few.indexOf("Grand total"));
    EXPECT_EQ(
        groups.split('\n'),
        QStringList({"Type", "Network",  "2", "20.50", "1",        "10.00", "Subtotal", "30.50", "2",  //
                     "Type", "network",  "0", "1.00",  "Subtotal", "1.00",  "1",                       //
                     "Type", "PRINTER",  "7", "1.00",  "Subtotal", "1.00",  "1",                       //
                     "Type", "printer",  "6", "1.00",  "Subtotal", "1.00",  "1",                       //
                     "Type", "Printer",  "4", "40.00", "3",        "30.00", "Subtotal", "70.00", "2",  //
                     "Type", "Software", "5", "5.00",  "Subtotal", "5.00",  "1",        ""}));
    // Thousands of group keys, each after the ones above.
    for (int i = 0; i < 5000; ++i)
        task(100 + i, QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0')));
    // Keys "T0000" to "T4999" sort after "Software", so the earlier groups must still open the
    // text unchanged.
    const QString many = pagesText(runReport(byType, tables, every));
    EXPECT_TRUE(many.startsWith(groups)) << many.left(400).toStdString();
    // 5006 is the 6 groups above plus the 5000 new ones, each with its own heading.
    EXPECT_EQ(many.count(QStringLiteral("Type\n")), 5006);
    // A check that the zero-padded keys stay in order across the boundary where the leading digit
    // changes.
    EXPECT_LT(many.indexOf("Type\nT0999\n"), many.indexOf("Type\nT1000\n"));
}

// A row must pass both selections: Software (5.00) and the 10.00 charge drop out, leaving 20.50 +
// 30 + 40 = 90.50.
TEST_F(RunnerTest, SelectionsOfCallerAndReportBothApply) {
    byType.recordSelection = "{Tasks.TYPE} <> \"Software\"";
    RunOptions options;
    options.selection = "{Tasks.CHARGE} >= 20";
    const QString text = pagesText(runReport(byType, tables, options));
    EXPECT_FALSE(text.contains("Software"));
    EXPECT_FALSE(text.contains("10.00"));
    EXPECT_TRUE(text.contains("Grand total\n90.50"));
}

TEST_F(RunnerTest, NothingSelectedStillPrintsHeadingsAndZeroTotals) {
    RunOptions options;
    options.selection = "{Tasks.WO_NUM} = 99";
    // With no rows there are no groups, so one page remains with only the report footer.
    const PageModel m = runReport(byType, tables, options);
    ASSERT_EQ(m.pages.size(), 1u);
    // A sum of nothing is 0; an average or a maximum of nothing prints nothing.
    EXPECT_EQ(pagesText(m).toStdString(), "Grand total\n0.00");
}

// A new page follows each group footer, yet the last group's request must not leave an empty
// fourth page. The report header appears on page 1 only, the page header on every page, and the
// run's title replaces the definition's.
TEST_F(RunnerTest, NewPageAfterEachGroupButNoBlankPageAtTheEnd) {
    byType.groups[0].footer[0].newPageAfter = true;
    ReportObject pageNo;
    pageNo.kind = ObjectKind::Special;
    pageNo.special = SpecialField::PageNofM;
    pageNo.rect = QRectF(0, 0, 100, 12);
    ReportObject title = pageNo;
    title.special = SpecialField::Title;
    byType.pageHeader.push_back(section({pageNo, title}));
    byType.reportHeader.push_back(section({textObject("Once only")}));
    RunOptions options;
    options.title = "Given title";
    const PageModel m = runReport(byType, tables, options);
    ASSERT_EQ(m.pages.size(), 3u);
    const QStringList pages = pagesText(m).split("\n--\n");
    EXPECT_TRUE(pages[0].startsWith("Once only\nPage 1 of 3\nGiven title\nType\nNetwork"));
    EXPECT_TRUE(pages[1].startsWith("Page 2 of 3\nGiven title\nType\nPrinter"));
    EXPECT_TRUE(pages[2].endsWith("Grand total\n105.50\n21.10\n5"));
    EXPECT_FALSE(pages[1].contains("Once only"));
}

TEST_F(RunnerTest, AGroupSelectionKeepsTheGroupsWhoseSumOrCountHolds) {
    // Network 30.50 (2 orders), Printer 70.00 (2), Software 5.00 (1).
    struct Case {
        const char* stored;
        const char* given;
        QStringList types;
        const char* grandTotal;
    } cases[] = {
        {"Sum ({Tasks.CHARGE}) > 25", "", {"Network", "Printer"}, "100.50"},
        {"Count ({Tasks.WO_NUM}) >= 2", "", {"Network", "Printer"}, "100.50"},
        {"Sum ({Tasks.CHARGE}, {Tasks.TYPE}) >= 70", "", {"Printer"}, "70.00"},
        {"Count ({Tasks.WO_NUM}, { tasks.type }) = 1", "", {"Software"}, "5.00"},
        // With a date range as the catalogue gives it: only the records in it are summed.
        {"Sum ({Tasks.CHARGE}) > 1",
         "{Tasks.COMPLETED} in Date (1997, 01, 01) to Date (1997, 12, 31)",
         {"Software"},
         "5.00"},
        {"Sum ({Tasks.CHARGE}) > 1000", "", {}, "0.00"},
    };
    // Each case starts from a copy of `byType` so selections from earlier cases do not carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ReportDefinition d = byType;
        d.groupSelection = c.stored;
        RunOptions options;
        options.groupSelection = c.given;
        const QString text = pagesText(runReport(d, tables, options));
        for (const char* type : {"Network", "Printer", "Software"})
            EXPECT_EQ(text.contains(type), c.types.contains(type)) << type << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Grand total\n") + c.grandTotal)) << text.toStdString();
    }
}

// Sum and Count are refused in a record selection, in a caller's selection and in a field. In a
// group selection they are refused for a group field that no group uses, for a text argument, and
// when nested.
TEST_F(RunnerTest, SumAndCountServeOnlyGroupSelectionsOfKnownGroups) {
    const struct {
        std::function<void(ReportDefinition&, RunOptions&)> set;
        const char* message;
    } cases[] = {
        {[](ReportDefinition& d, RunOptions&) { d.recordSelection = "Sum ({Tasks.CHARGE}) > 1"; },
         "only in a group selection"},
        {[](ReportDefinition&, RunOptions& o) { o.selection = "Count ({Tasks.WO_NUM}) > 1"; },
         "only in a group selection"},
        {[](ReportDefinition& d, RunOptions&) { d.details[0].objects[0].formula = "Sum ({Tasks.CHARGE})"; },
         "only in a group selection"},
        {[](ReportDefinition& d, RunOptions&) {
             d.groupSelection = "Sum ({Tasks.CHARGE}, {Tasks.WO_NUM}) > 1";
         },
         "no group on {Tasks.WO_NUM}"},
        {[](ReportDefinition& d, RunOptions&) { d.groupSelection = "Sum ({Tasks.TYPE}) > 1"; }, "needs"},
        {[](ReportDefinition& d, RunOptions&) { d.groupSelection = "Sum (Count ({Tasks.WO_NUM})) > 1"; },
         "inside Sum or Count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ReportDefinition d = byType;
        RunOptions options;
        c.set(d, options);
        try {
            runReport(d, tables, options);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
    }
    // Without groups a count is over the whole report.
    ReportDefinition plain = byType;
    plain.groups.clear();
    plain.groupSelection = "Count ({Tasks.WO_NUM}) = 5";
    EXPECT_TRUE(pagesText(runReport(plain, tables)).contains("Grand total\n105.50"));
    // `checkFormula` judges a formula for one use without running the report: the same text is
    // valid as a group selection and refused as a record selection.
    EXPECT_NO_THROW(checkFormula(byType, tables, "Sum ({Tasks.CHARGE}) > 1", FormulaUse::GroupSelection));
    EXPECT_THROW(checkFormula(byType, tables, "Sum ({Tasks.CHARGE}) > 1", FormulaUse::Selection), Error);
}

TEST_F(RunnerTest, SelectionOnALinkedTableAndFormulaFields) {
    tables.addRecord("PURCHASE.DBF", {{"PONUM", "A-1"}, {"VENDOR", "Acme"}});
    tables.addRecord("PURCHASE.DBF", {{"PONUM", "B-2"}, {"VENDOR", "Binford"}});
    // Lower case and a trailing space, yet this line still links to order A-1 and prints Acme.
    tables.addRecord("POITEM.DBF", {{"PONUM", "a-1 "}, {"PRODUCT", "Toner"}, {"QTY", 3}, {"PRICE", 19.999}});
    tables.addRecord("POITEM.DBF", {{"PONUM", "B-2"}, {"PRODUCT", "Cable"}, {"QTY", 2}, {"PRICE", 1.25}});
    ReportDefinition d;
    d.tables = {{"Purchase", "PURCHASE.DBF", {}, {}}, {"POItem", "POITEM.DBF", "Purchase.PONUM", "PONUM"}};
    // Extended is Round(3 × 19.999, 2) = 60.00, and Label builds "Acme: 60.00" from it. The
    // selection's field name "Product" matches PRODUCT despite the case.
    d.formulas = {{"Extended", "Round ({POItem.QTY} * {POItem.PRICE}, 2)"},
                  {"Label", "{Purchase.VENDOR} + \": \" + ToText ({@Extended}, 2)"}};
    d.details.push_back(section({fieldObject("{@Label}")}));
    RunOptions options;
    options.selection = "{POItem.Product} = \"Toner\"";
    EXPECT_EQ(pagesText(runReport(d, tables, options)), "Acme: 60.00");
}

// Every fault must raise an Error naming its place before rows are read, and afterwards no table
// reader may be left open.
TEST_F(RunnerTest, FaultsInTheDefinitionAreErrorsBeforeAnyRecord) {
    struct Case {
        const char* what;
        std::function<void(ReportDefinition&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"formula uses itself",
         [](ReportDefinition& d) {
             // A depends on B and B on A, a cycle the runner must detect instead of recursing.
             d.formulas = {{"A", "{@B} + 1"}, {"B", "{@A}"}};
         },
         "depends on itself"},
        {"unknown table", [](ReportDefinition& d) { d.tables[0].file = "NOSUCH.DBF"; }, "NOSUCH.DBF"},
        {"bad group key", [](ReportDefinition& d) { d.groups[0].formula = "{Tasks.NOPE}"; }, "Group 1"},
        {"sum of text", [](ReportDefinition& d) { d.reportFooter[0].objects[1].formula = "{Tasks.TYPE}"; },
         "needs numbers"},
        {"bad field object",
         [](ReportDefinition& d) { d.details[0].objects[0].formula = "{Tasks.WO_NUM} +"; }, "Details"},
        {"stored selection not Boolean", [](ReportDefinition& d) { d.recordSelection = "{Tasks.WO_NUM}"; },
         "record selection"},
        {"bad link",
         [](ReportDefinition& d) {
             d.tables.push_back({"P", "POITEM.DBF", "Tasks.NOPE", "PONUM"});
         },
         "is linked to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportDefinition d = byType;
        c.damage(d);
        try {
            runReport(d, tables);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        }
        EXPECT_EQ(tables.openReaders(), 0);
    }
}

TEST_F(RunnerTest, RunTimeFaultStopsTheRun) {
    RunOptions options;
    // The row with WO_NUM 3 divides by zero, so the run must fail rather than print partial pages.
    options.selection = "100 / ({Tasks.WO_NUM} - 3) > 0";
    EXPECT_THROW(runReport(byType, tables, options), Error);
}

namespace {

// Passes `openTable` straight through, so `openReport`, which takes ownership of a source, can use
// the fixture's tables without owning them.
class Forwarding : public RowSource {
public:
    explicit Forwarding(RowSource& target) : target_(target) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override { return target_.openTable(name); }

private:
    RowSource& target_;
};

// Counts the values read from its tables.
class CountingSource : public RowSource {
public:
    explicit CountingSource(RowSource& target) : target_(target) {}
    // Each reader shares the source's `valuesRead`, so the source must outlive every reader it
    // hands out.
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        return std::make_unique<Reader>(target_.openTable(name), valuesRead);
    }
    int valuesRead = 0;

private:
    class Reader : public TableReader {
    public:
        Reader(std::unique_ptr<TableReader> inner, int& count) : inner_(std::move(inner)), count_(count) {}
        const std::vector<FieldInfo>& fields() const override { return inner_->fields(); }
        bool next() override { return inner_->next(); }
        // Counts every call, including repeated reads of the same field.
        Value value(int index) override {
            ++count_;
            return inner_->value(index);
        }
        std::int64_t position() const override { return inner_->position(); }
        // Forwards `position` and `seek`, so the runner can go back to a record exactly as with
        // the unwrapped reader.
        void seek(std::int64_t place) override { inner_->seek(place); }

    private:
        std::unique_ptr<TableReader> inner_;
        int& count_;
    };
    RowSource& target_;
};

class LongReport : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        // 2000 more rows: those with `i` divisible by 3 are Network, the rest Printer; charges
        // cycle 0 to 6.
        for (int i = 0; i < 2000; ++i)
            tables.addRecord(
                "TASKS.DBF",
                {{"WO_NUM", 100 + i}, {"TYPE", i % 3 ? "Printer" : "Network"}, {"CHARGE", i % 7}});
        ReportObject pageNofM;
        pageNofM.kind = ObjectKind::Special;
        pageNofM.special = SpecialField::PageNofM;
        pageNofM.rect = QRectF(300, 0, 100, 12);
        // The page footer prints "Page N of M", so every page depends on the total page count.
        byType.pageFooter.push_back(section({pageNofM}));
    }
};

}  // namespace

// A page is laid out when it is asked for: the first costs one page, the count a pass that builds
// none, and only a few pages are held however far the reader pages; every page is the one the whole
// report has in that place.
TEST_F(LongReport, PagesAreLaidOutAsTheyAreAskedFor) {
    // The report laid out whole is the reference that each lazily built page is compared with.
    const PageModel whole = runReport(byType, tables);
    // More than twice the held-page limit, so paging through must drop pages rather than keep them
    // all.
    ASSERT_GT(whole.pages.size(), 2 * ReportPages::kHeldPages);
    // Only texts are compared, with the whole report's count so the "of M" parts agree.
    const auto pageText = [](const Page& page, int index, int count) {
        QStringList out;
        for (const DrawItem& item : page.items)
            out << itemText(item, index, count);
        return out;
    };
    const int count = int(whole.pages.size());

    auto pages = openReport(byType, std::make_unique<Forwarding>(tables));
    EXPECT_EQ(pages->pagesBuilt(), 0) << "opening reads and sorts the rows, and lays out nothing";
    EXPECT_EQ(pageText(pages->page(0), 0, count), pageText(whole.pages[0], 0, count));
    EXPECT_EQ(pages->pagesBuilt(), 1);
    EXPECT_EQ(pages->pageCount(), count);
    EXPECT_EQ(pages->pagesBuilt(), 1) << "counting the pages builds none";
    // Jumping straight from page 1 to the last page must give the same page as the whole report.
    EXPECT_EQ(pageText(pages->page(count - 1), count - 1, count),
              pageText(whole.pages[size_t(count - 1)], count - 1, count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(pageText(pages->page(i), i, count), pageText(whole.pages[size_t(i)], i, count)) << i;
        // However far the reader pages, no more than `kHeldPages` pages stay in memory.
        EXPECT_LE(pages->pagesHeld(), int(ReportPages::kHeldPages));
    }

    int handed = 0;
    const int built = pages->pagesBuilt();
    // Pages must be handed in order from 0. The callback always returns true, and the whole pass
    // is expected to report success.
    EXPECT_TRUE(pages->eachPage([&](const Page& page, int index) {
        EXPECT_EQ(index, handed);
        EXPECT_EQ(pageText(page, index, count), pageText(whole.pages[size_t(index)], index, count));
        ++handed;
        return true;
    }));
    EXPECT_EQ(handed, count);
    // The pass builds each page exactly once, adding `count` to the total built.
    EXPECT_EQ(pages->pagesBuilt(), built + count) << "one pass for a printed report";
}

// Between reading and layout the rows are kept as places in their tables: the values of a page are
// read again when it is built, and no more than its rows' (and the summaries it shows).
TEST_F(LongReport, APageReadsTheValuesOfItsOwnRows) {
    // Without footers no summaries are shown, so page 1 reads only the values of its own rows.
    byType.reportFooter.clear();
    for (auto& group : byType.groups)
        group.footer.clear();
    auto counting = std::make_unique<CountingSource>(tables);
    CountingSource& source = *counting;
    auto pages = openReport(byType, std::move(counting));
    // Values read while opening, that is, while reading and sorting the rows.
    const int afterReading = source.valuesRead;
    pages->page(0);
    const int firstPage = source.valuesRead - afterReading;
    // Asked again only to inspect the page; the count was already taken before this call.
    const Page& page = pages->page(0);
    int detailLines = 0;
    for (const DrawItem& item : page.items)
        detailLines += item.rect.x() < 50 && item.text.toInt() >= 100 ? 1 : 0;
    ASSERT_GT(detailLines, 10);
    EXPECT_GT(firstPage, 0);
    // The bound leaves room for two rows beyond those counted: 40 detail lines allow at most 126
    // values.
    EXPECT_LE(firstPage, (detailLines + 2) * 3) << "three fields of each row shown";
}

namespace {

// Counts the values read from one of its tables; that table may be one that cannot go back to a
// record.
class OneTableSource : public RowSource {
public:
    OneTableSource(RowSource& target, QString file, bool seekable)
        : target_(target), file_(std::move(file)), seekable_(seekable) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        auto inner = target_.openTable(name);
        // Only the named file, matched regardless of case, is wrapped; other tables pass through
        // uncounted.
        if (name.compare(file_, Qt::CaseInsensitive) != 0)
            return inner;
        return std::make_unique<Reader>(std::move(inner), *this);
    }
    int valuesRead = 0;

private:
    class Reader : public TableReader {
    public:
        Reader(std::unique_ptr<TableReader> inner, OneTableSource& source)
            : inner_(std::move(inner)), source_(source) {}
        const std::vector<FieldInfo>& fields() const override { return inner_->fields(); }
        bool next() override { return inner_->next(); }
        Value value(int index) override {
            ++source_.valuesRead;
            return inner_->value(index);
        }
        // When not seekable, every position is reported as -1, which stands for a table that
        // cannot go back to a record.
        std::int64_t position() const override { return source_.seekable_ ? inner_->position() : -1; }
        void seek(std::int64_t place) override { inner_->seek(place); }

    private:
        std::unique_ptr<TableReader> inner_;
        OneTableSource& source_;
    };
    RowSource& target_;
    QString file_;
    bool seekable_;
};

}  // namespace

// A linked table is held by the places of its records and the field it is linked by: opening a
// report and laying out page 1 reads its other fields for the rows of page 1 only, not for every
// record. Where the first table cannot go back to its records, its rows keep every value, the linked
// ones read again for them, and the pages are the same.
TEST_F(RunnerTest, ALinkedTableIsHeldByItsRecordsPlacesNotTheirValues) {
    // 300 orders of 3 lines each make 900 order-line records. The order numbers are zero-padded,
    // so their text order is their numeric order.
    const int orders = 300, lines = 3;
    for (int i = 0; i < orders; ++i) {
        const QString po = QStringLiteral("P-%1").arg(i, 4, 10, QLatin1Char('0'));
        tables.addRecord("PURCHASE.DBF", {{"PONUM", po}, {"VENDOR", QStringLiteral("Vendor %1").arg(i % 7)}});
        for (int k = 0; k < lines; ++k)
            tables.addRecord("POITEM.DBF", {{"PONUM", po},
                                            {"PRODUCT", QStringLiteral("Part %1").arg(k)},
                                            {"QTY", k + 1},
                                            {"PRICE", 2.5 * i}});
    }
    ReportDefinition d;
    d.tables = {{"Purchase", "PURCHASE.DBF", {}, {}}, {"POItem", "POITEM.DBF", "Purchase.PONUM", "PONUM"}};
    // The sort is on the upper-cased order number, so case cannot change the order.
    d.sort.push_back({"UpperCase ({Purchase.PONUM})", true});
    d.details.push_back(section({fieldObject("{Purchase.PONUM}"), fieldObject("{POItem.PRODUCT}", 100),
                                 fieldObject("{POItem.QTY}", 200, "0"), fieldObject("{POItem.PRICE}", 300)}));
    const PageModel whole = runReport(d, tables);
    ASSERT_GT(whole.pages.size(), 5u);

    auto counting = std::make_unique<OneTableSource>(tables, "POITEM.DBF", true);
    OneTableSource& source = *counting;
    auto pages = openReport(d, std::move(counting));
    const Page& first = pages->page(0);
    const int rowsShown = int(std::count_if(first.items.begin(), first.items.end(),
                                            [](const DrawItem& item) { return item.rect.x() < 50; }));
    ASSERT_GT(rowsShown, 10);
    // 900 is the link field read once for every line; the rest allows three other fields for each
    // row shown on page 1.
    EXPECT_LE(source.valuesRead, orders * lines + 3 * rowsShown)
        << "the link field of every line, and three fields of each row of page 1";

    RunOptions every;
    every.everyPage = true;
    // A purchase table that can seek and one that cannot must both give exactly the reference
    // text.
    for (const bool purchasesSeekable : {true, false}) {
        // Made on the stack because `runReport` takes the source by reference rather than by
        // ownership.
        OneTableSource purchases(tables, "PURCHASE.DBF", purchasesSeekable);
        EXPECT_EQ(pagesText(runReport(d, purchases, every)), pagesText(whole)) << purchasesSeekable;
    }
}
