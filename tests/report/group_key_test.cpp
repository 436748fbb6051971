// A report's group and sort keys are worked out once for each set of the field values they read,
// whatever the formula (two fields, a named formula, a number), not once for each row: a million
// orders of a few technicians and priorities cost a lookup a row. The pages are those of the same
// report grouped by a field that holds what the key gives.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <set>

#include "platform/report/dbf_row_source.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/report/report_fixtures.h"

using namespace report;

namespace {

std::atomic<int> keysWorkedOut{0};
void countKeyWorkedOut() {
    ++keysWorkedOut;
}

// `count` work orders of four technicians (written in two letter cases) and two priorities, by
// `requestors` requestors in turn. DEPT holds the technician and priority as the keys below give
// them, for the report to compare with.
void writeTasks(const QString& dir, int count, int requestors) {
    xbase::TableSpec spec = fixtures::tasksSpec();
    spec.fields.push_back({"OPENDATE", 'D', 8});
    spec.fields.push_back({"CLSDDATE", 'D', 8});
    auto t = xbase::CdxIndexSet::createTable(QDir(dir).filePath("TASKS.DBF").toStdString(), spec);
    const char* const technicians[] = {"Bob Smith", "carol jones", "BOB SMITH", "Dave_Brown", "Erin White"};
    for (int i = 0; i < count; ++i) {
        const std::string technician = technicians[(i * 3 + i / 7) % 5];
        const std::string priority = i % 3 == 0 ? "High" : "Normal";
        std::string grouped = QString::fromStdString(technician).toUpper().toStdString() + " " + priority;
        t->appendBlank();
        t->putNumber(t->requireField("WO_NUM"), 1000 + (i * 7919) % count);
        t->putString(t->requireField("REQUEST"), "Requestor " + std::to_string(i % requestors));
        t->putString(t->requireField("RESPONS"), technician);
        t->putString(t->requireField("PRIORITY"), priority);
        t->putString(t->requireField("DEPT"), grouped);
        t->flush();
    }
}

struct KeyCount {
    std::unique_ptr<ReportPages> pages;
    int workedOut = 0;
};

// Page 1 of `definition` with `groupSelection`, counting the keys worked out for it.
KeyCount pageOne(const ReportDefinition& definition, const QString& dir, const QString& groupSelection) {
    RunOptions options;
    options.groupSelection = groupSelection;
    keysWorkedOut = 0;
    keyEvaluationHook = &countKeyWorkedOut;
    KeyCount out;
    out.pages = openReport(definition, std::make_unique<DbfRowSource>(dir), options);
    out.pages->page(0);
    keyEvaluationHook = nullptr;
    out.workedOut = keysWorkedOut.load();
    return out;
}

class GroupKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        ASSERT_TRUE(dir.isValid());
        writeShippedReports(dir.path());
    }
    QTemporaryDir dir;
};

}  // namespace

// Each key formula over 3,000 orders of ten technician and priority pairs: worked out once for each
// pair (and the requestor sort once for each requestor), and the pages those of the report grouped
// by the field holding the pair, page by page.
TEST_F(GroupKeyTest, AKeyIsWorkedOutOnceForEachSetOfTheValuesItReads) {
    constexpr int kOrders = 3000, kRequestors = 23;
    writeTasks(dir.path(), kOrders, kRequestors);
    ReportDefinition byField = readReportDefinition(dir.filePath("WOASSIGN.RPT"));
    byField.groups[0].formula = QStringLiteral("{Tasks.DEPT}");
    byField.sort = {{QStringLiteral("{Tasks.REQUEST}"), false}, {QStringLiteral("{Tasks.WO_NUM}"), false}};
    byField.formulas = {{QStringLiteral("Technician"), QStringLiteral("UpperCase (Trim ({Tasks.RESPONS}))")}};
    const QString selection = QStringLiteral("Count ({Tasks.WO_NUM}) > 350");

    const struct {
        const char* name;
        QString key;
    } cases[] = {
        {"two fields", QStringLiteral("UpperCase (Trim ({Tasks.RESPONS})) + \" \" + {Tasks.PRIORITY}")},
        {"a named formula and a field", QStringLiteral("{@Technician} + \" \" + {Tasks.PRIORITY}")},
        {"a choice on a field",
         QStringLiteral("{@Technician} + (if {Tasks.PRIORITY} = \"High\" then \" High\" "
                        "else \" Normal\")")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportDefinition byFormula = byField;
        byFormula.groups[0].formula = c.key;
        const KeyCount counted = pageOne(byFormula, dir.path(), selection);
        EXPECT_TRUE(counted.pages->holdsFirstRowsOnly());
        // Ten pairs of texts as written, the requestors, and the number of each order.
        EXPECT_EQ(counted.workedOut, 10 + kRequestors + kOrders);

        RunOptions options;
        options.groupSelection = selection;
        options.everyPage = true;
        const PageModel expected =
            openReport(byField, std::make_unique<DbfRowSource>(dir.path()), options)->allPages();
        ASSERT_GT(expected.pages.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(fixtures::expectThePagesOfTheSorted(*counted.pages, expected));
    }
}

// A key of thousands of values (a requestor for every other order) is still worked out once for
// each, and its pages are those of the report sorted whole.
TEST_F(GroupKeyTest, AKeyOfThousandsOfValuesIsWorkedOutOnceForEach) {
    constexpr int kOrders = 9000, kRequestors = 4500;
    writeTasks(dir.path(), kOrders, kRequestors);
    ReportDefinition byRequestor = readReportDefinition(dir.filePath("WOASSIGN.RPT"));
    byRequestor.groups[0].formula = QStringLiteral("UpperCase (Trim ({Tasks.REQUEST}))");
    const KeyCount counted = pageOne(byRequestor, dir.path(), QStringLiteral("Count ({Tasks.WO_NUM}) > 1"));
    // Each requestor once, and the number of each order.
    EXPECT_EQ(counted.workedOut, kRequestors + kOrders);
    RunOptions options;
    options.groupSelection = QStringLiteral("Count ({Tasks.WO_NUM}) > 1");
    options.everyPage = true;
    const PageModel expected =
        openReport(byRequestor, std::make_unique<DbfRowSource>(dir.path()), options)->allPages();
    ASSERT_NO_FATAL_FAILURE(fixtures::expectThePagesOfTheSorted(*counted.pages, expected));
}
