// Reports whose order an index of their first table gives are read in that order as their pages need
// them: page 1 costs the records of its own rows however long the table, and every page is the one a
// report that reads and sorts all its records lays out. Reports whose order no index gives keep only
// their first pages' rows out of one reading until a later page is asked for. Printing from the
// preview, or straight from a menu, lays out nothing on the window's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <map>

#include "platform/report/crpe.h"
#include "platform/report/dbf_row_source.h"
#include "platform/report/preview_window.h"
#include "platform/report/renderer.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/report/shipped_reports.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/progress_escape.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/scripted_messages.h"

using namespace report;

namespace {

bool onWindowThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Records read on the window's thread, through any of the sources below.
std::atomic<int> recordsReadOnWindowThread{0};

// The work-order table as the data directory has it: the dates the shipped lists print, and the
// descending tags on the number and the completion date.
xbase::TableSpec indexedTasks() {
    xbase::TableSpec spec = fixtures::tasksSpec();
    spec.fields.push_back({"OPENDATE", 'D', 8});
    spec.fields.push_back({"CLSDDATE", 'D', 8});
    spec.tags = {{"WO_NUM", "WO_NUM", "", true}, {"COMPLETED", "COMPLETED", "", true}};
    return spec;
}

// `count` work orders in an order of their own: numbers shuffled and some repeated (ties a sort
// keeps in record order), every seventh open, a few completed on each day, some deleted.
void writeTasks(const QString& dir, int count) {
    auto t = xbase::CdxIndexSet::createTable(QDir(dir).filePath("TASKS.DBF").toStdString(), indexedTasks());
    const char* const technicians[] = {"Bob Smith", "carol jones", "Dave_Brown", "Erin White"};
    for (int i = 0; i < count; ++i) {
        t->appendBlank();
        const int number = 1000 + (i * 7919) % count - (i % 11 == 0 ? 1 : 0);
        t->putNumber(t->requireField("WO_NUM"), number);
        t->putString(t->requireField("REQUEST"), "Requestor " + std::to_string(i % 23));
        t->putString(t->requireField("RESPONS"), technicians[i % 4]);
        t->putString(t->requireField("PRIORITY"), i % 5 ? "Normal" : "High");
        t->putDate(t->requireField("OPENDATE"), *xbase::Date::fromYmd(2026, 1 + i % 12, 1 + i % 28));
        if (i % 7 != 3)
            t->putDate(t->requireField("COMPLETED"), *xbase::Date::fromYmd(2026, 3, 1 + (i * 13) % 20));
        if (i % 17 == 5)
            t->remove();
        t->flush();
    }
}

// The report's tables through the xBase engine, counting the records read (each step of a walk and
// each record gone back to). Without indexes it offers no index order, so the report reads every
// record and sorts; a lying one claims an index but walks in record order.
class CountingSource : public RowSource {
public:
    enum class Indexes { Used, Hidden, Lying };
    CountingSource(const QString& dir, Indexes indexes) : tables_(dir), indexes_(indexes) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        return std::make_unique<Reader>(tables_.openTable(name), *this);
    }
    std::atomic<int> recordsRead{0};
    std::atomic<int> recordsWalked{0};  // of them, steps of a walk
    // Counts the records read too, and outlives the source (a preview drops its own for its twin).
    std::shared_ptr<std::atomic<int>> tally = std::make_shared<std::atomic<int>>(0);

private:
    class Reader : public TableReader {
    public:
        Reader(std::unique_ptr<TableReader> inner, CountingSource& source)
            : inner_(std::move(inner)), source_(source) {}
        const std::vector<FieldInfo>& fields() const override { return inner_->fields(); }
        bool next() override {
            const bool found = inner_->next();
            source_.recordsRead += found ? 1 : 0;
            *source_.tally += found ? 1 : 0;
            source_.recordsWalked += found ? 1 : 0;
            recordsReadOnWindowThread += found && onWindowThread() ? 1 : 0;
            return found;
        }
        Value value(int index) override { return inner_->value(index); }
        std::int64_t position() const override { return inner_->position(); }
        std::int64_t recordCount() override { return inner_->recordCount(); }
        void seek(std::int64_t place) override {
            ++source_.recordsRead;
            ++*source_.tally;
            recordsReadOnWindowThread += onWindowThread() ? 1 : 0;
            inner_->seek(place);
        }
        bool restart(int field, bool descending, const KeyRange& range) override {
            if (field < 0 || source_.indexes_ == Indexes::Used)
                return inner_->restart(field, descending, range);
            return source_.indexes_ == Indexes::Lying && inner_->restart();
        }

    private:
        std::unique_ptr<TableReader> inner_;
        CountingSource& source_;
    };
    DbfRowSource tables_;
    Indexes indexes_;
};

using fixtures::expectThePagesOfTheSorted;
using fixtures::printed;

// The tables of a report read slowly, a millisecond a record, counting the records read in turn: a
// twin whose count or printing is still going on while the window is used.
class SlowSource : public RowSource {
public:
    SlowSource(const QString& dir, std::atomic<int>& reads) : tables_(dir), reads_(reads) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        struct Reader : TableReader {
            std::unique_ptr<TableReader> inner;
            std::atomic<int>* reads;
            const std::vector<FieldInfo>& fields() const override { return inner->fields(); }
            bool next() override {
                ++*reads;
                recordsReadOnWindowThread += onWindowThread() ? 1 : 0;
                QThread::msleep(1);
                return inner->next();
            }
            Value value(int index) override { return inner->value(index); }
            std::int64_t position() const override { return inner->position(); }
            void seek(std::int64_t place) override {
                ++*reads;
                recordsReadOnWindowThread += onWindowThread() ? 1 : 0;
                QThread::msleep(1);
                inner->seek(place);
            }
            bool restart(int field, bool descending, const KeyRange& range) override {
                return inner->restart(field, descending, range);
            }
        };
        auto reader = std::make_unique<Reader>();
        reader->inner = tables_.openTable(name);
        reader->reads = &reads_;
        return reader;
    }

private:
    DbfRowSource tables_;
    std::atomic<int>& reads_;
};

// The report's tables through the xBase engine, every read failing while `failing` is raised, as a
// table another program damaged or a drive gone away does.
class FailingSource : public RowSource {
public:
    FailingSource(const QString& dir, std::shared_ptr<std::atomic<bool>> failing)
        : tables_(dir), failing_(std::move(failing)) {}
    std::unique_ptr<TableReader> openTable(const QString& name) override {
        struct Reader : TableReader {
            std::unique_ptr<TableReader> inner;
            std::shared_ptr<std::atomic<bool>> failing;
            void check() const {
                if (*failing)
                    throw Error(QStringLiteral("Table TASKS.DBF could not be read."));
            }
            const std::vector<FieldInfo>& fields() const override { return inner->fields(); }
            bool next() override {
                check();
                return inner->next();
            }
            Value value(int index) override { return inner->value(index); }
            std::int64_t position() const override { return inner->position(); }
            void seek(std::int64_t place) override {
                check();
                inner->seek(place);
            }
            bool restart(int field, bool descending, const KeyRange& range) override {
                return inner->restart(field, descending, range);
            }
        };
        auto reader = std::make_unique<Reader>();
        reader->inner = tables_.openTable(name);
        reader->failing = failing_;
        return reader;
    }

private:
    DbfRowSource tables_;
    std::shared_ptr<std::atomic<bool>> failing_;
};

RunOptions everyPage() {
    RunOptions options;
    options.everyPage = true;
    return options;
}

// Rows a layout pass placed on the window's thread.
std::atomic<int> rowsLaidOutOnWindowThread{0};
void countRowOnWindowThread() {
    if (onWindowThread())
        ++rowsLaidOutOnWindowThread;
}

// Page pictures drawn on the window's thread.
std::atomic<int> imagesDrawnOnWindowThread{0};
void countImageOnWindowThread() {
    if (onWindowThread())
        ++imagesDrawnOnWindowThread;
}

class OrderedReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        xbase::CdxIndexSet::registerFactory();
        ASSERT_TRUE(dir.isValid());
        writeShippedReports(dir.path());
    }
    ReportDefinition shipped(const QString& name) { return readReportDefinition(dir.filePath(name)); }
    // A shipped report with its text changed.
    ReportDefinition edited(const QString& name, const QList<std::pair<QString, QString>>& changes) {
        return fixtures::editedReport(dir.path(), name, changes);
    }

    // Shows `report` in a preview whose `slowOne`-th table connection (1: the preview's own, 2: the
    // twin that counts, 3: the twin that prints) reads slowly, counting its reads in `reads`. Every
    // connection counts the records read on the window's thread.
    QPointer<PreviewWindow> previewWithSlowConnection(TCrpe& engine, const QString& report, int slowOne,
                                                      std::atomic<int>& reads) {
        auto opened = std::make_shared<std::atomic<int>>(0);
        engine.ShowErrors = false;
        engine.setRowSourceFactory(
            [opened, slowOne, &reads](const QString& directory) -> std::unique_ptr<RowSource> {
                if (++*opened == slowOne)
                    return std::make_unique<SlowSource>(directory, reads);
                return std::make_unique<CountingSource>(directory, CountingSource::Indexes::Used);
            });
        engine.Destination = ReportDestination::ToWindow;
        engine.ReportName = dir.filePath(report);
        EXPECT_TRUE(engine.Execute()) << engine.lastError().toStdString();
        return engine.ReportWindowHandle();
    }

    // The group selections of the test below, at `orders` work orders.
    void groupSelectionOverAnOrderNoIndexGives(int orders);

    QTemporaryDir dir;
};

}  // namespace

// Each report read in index order, page by page as a reader pages through it, against the same
// report reading every record and sorting them: the same pages, item for item.
TEST_F(OrderedReportTest, PagesReadInIndexOrderAreThePagesOfTheSortedRecords) {
    const int orders = 700;
    writeTasks(dir.path(), orders);
    struct Case {
        const char* name;
        ReportDefinition definition;
        RunOptions options;
        bool inOrder;
        bool walkBounded = false;  // a selection bounds the walked field: few records are read
    };
    RunOptions oneOrder;
    oneOrder.selection = QStringLiteral("{Tasks.WO_NUM} = 1010");
    RunOptions fromNumber;
    fromNumber.selection = QStringLiteral("{Tasks.WO_NUM} >= 1600");
    RunOptions closedInRange;
    closedInRange.groupSelection =
        QStringLiteral("{Tasks.COMPLETED} in Date (2026, 3, 4) to Date (2026, 3, 9)");
    const Case cases[] = {
        {"status: open or closed, then by number", shipped("WOSTATUS.RPT"), {}, true},
        {"completed: by day, then by number", shipped("WOCOMPL.RPT"), {}, true},
        {"completed in a range", shipped("WOCOMPL.RPT"), closedInRange, true, true},
        {"one work order", shipped("WO.RPT"), oneOrder, true, true},
        {"status of the orders from a number on", shipped("WOSTATUS.RPT"), fromNumber, true, true},
        {"by technician: no index for it", shipped("WOASSIGN.RPT"), {}, false},
        {"priority first, numbers descending",
         edited("WOSTATUS.RPT", {{"\"descending\": false", "\"descending\": true"},
                                 {"if IsNull ({Tasks.COMPLETED}) then \\\"Open\\\" else \\\"Closed\\\"",
                                  "if {Tasks.PRIORITY} = \\\"High\\\" then 1 else if IsNull "
                                  "({Tasks.COMPLETED}) then 3 else 2"}}),
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageModel sorted =
            openReport(c.definition,
                       std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Hidden),
                       c.options)
                ->allPages();
        const int count = int(sorted.pages.size());
        auto used = std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Used);
        CountingSource& orderedReads = *used;
        auto pages = openReport(c.definition, std::move(used), c.options);
        EXPECT_EQ(pages->readsInOrder(), c.inOrder);
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
        EXPECT_EQ(pages->knownPageCount(), count);
        if (c.walkBounded) {
            EXPECT_LT(orderedReads.recordsWalked * 3, orders) << "the walk kept to the selected keys";
        }
    }
}

// An index out of step with its table (here one that walks in record order) is found out by the
// order of the keys it gives: the report then reads and sorts every record, and its pages are right.
TEST_F(OrderedReportTest, AnIndexThatDisagreesWithTheOrderGivesWayToASort) {
    writeTasks(dir.path(), 400);
    const ReportDefinition status = shipped("WOSTATUS.RPT");
    const PageModel sorted =
        openReport(status, std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Hidden))
            ->allPages();
    auto pages =
        openReport(status, std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Lying));
    ASSERT_TRUE(pages->readsInOrder());
    const int count = int(sorted.pages.size());
    EXPECT_EQ(printed(pages->page(0), 0, count), printed(sorted.pages[0], 0, count));
    EXPECT_FALSE(pages->readsInOrder());
    EXPECT_EQ(pages->pageCount(), count);
    EXPECT_EQ(printed(pages->page(count - 1), count - 1, count),
              printed(sorted.pages[size_t(count - 1)], count - 1, count));
}

// The preview of the status report shows page 1 having read about a page's worth of records, the
// same at 300 and at 3,000 work orders; the pages are counted on another thread meanwhile, and the
// page's "Page 1 of N" follows once they are.
TEST_F(OrderedReportTest, PreviewReadsAPageOfRecordsBeforePageOneWhateverTheTableLength) {
    for (const int orders : {300, 3000}) {
        SCOPED_TRACE(orders);
        QTemporaryDir site;
        writeShippedReports(site.path());
        writeTasks(site.path(), orders);
        const int count =
            openReport(readReportDefinition(site.filePath("WOSTATUS.RPT")),
                       std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden))
                ->pageCount();

        std::shared_ptr<std::atomic<int>> shown;
        TCrpe engine;
        engine.ShowErrors = false;
        engine.setRowSourceFactory([&shown](const QString& directory) -> std::unique_ptr<RowSource> {
            auto source = std::make_unique<CountingSource>(directory, CountingSource::Indexes::Used);
            if (!shown)
                shown = source->tally;  // the preview's own; the twin that counts comes second
            return source;
        });
        engine.Destination = ReportDestination::ToWindow;
        engine.ReportName = site.filePath("WOSTATUS.RPT");
        ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
        QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
        ASSERT_TRUE(preview);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
        EXPECT_LE(shown->load(), 150) << "about 45 rows on a page, a tenth of the walk passed over";

        QTRY_COMPARE(preview->pageLabel()->text(), QStringLiteral("Page 1 of %1").arg(count));
        EXPECT_LE(shown->load(), 150) << "the count read its own tables";
        QTRY_VERIFY(preview->lastButton()->isEnabled());
        preview->lastButton()->click();
        ASSERT_TRUE(fixtures::waitUntilShown(*preview, count - 1));
        EXPECT_FALSE(preview->nextButton()->isEnabled());
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closing the preview while its pages are still being counted stops the count; meanwhile the reader
// pages on without a count.
TEST_F(OrderedReportTest, ClosingThePreviewStopsTheCount) {
    writeTasks(dir.path(), 2000);
    std::atomic<int> twinReads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOSTATUS.RPT", 2, twinReads);
    ASSERT_TRUE(preview);
    QTRY_VERIFY(twinReads.load() > 0);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of ..."));
    EXPECT_TRUE(preview->nextButton()->isEnabled());
    EXPECT_FALSE(preview->lastButton()->isEnabled());
    preview->nextButton()->click();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 1));
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 2 of ..."));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    EXPECT_LT(twinReads.load(), 2000) << "the count stopped when the window closed";
}

// A report whose order no index gives (by technician; by completion date with the indexes hidden; an
// index that turns out to disagree) holds the same few hundred rows for page 1 at 600 and at 6,000
// work orders, not every row sorted; paging on past them sorts every row, and every page is the one
// the full sort lays out.
TEST_F(OrderedReportTest, PageOneOfAnOrderNoIndexGivesHoldsItsFirstRowsOnly) {
    const struct {
        const char* name;
        const char* report;
        CountingSource::Indexes indexes;
    } cases[] = {
        {"by technician", "WOASSIGN.RPT", CountingSource::Indexes::Used},
        {"completed, no index offered", "WOCOMPL.RPT", CountingSource::Indexes::Hidden},
        {"status, the index walks in record order", "WOSTATUS.RPT", CountingSource::Indexes::Lying},
    };
    for (const int orders : {600, 6000}) {
        QTemporaryDir site;
        writeShippedReports(site.path());
        writeTasks(site.path(), orders);
        for (const auto& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2 orders").arg(QLatin1String(c.name)).arg(orders).toStdString());
            const ReportDefinition definition = readReportDefinition(site.filePath(QLatin1String(c.report)));
            auto pages = openReport(definition, std::make_unique<CountingSource>(site.path(), c.indexes));
            pages->page(0);
            EXPECT_TRUE(pages->holdsFirstRowsOnly());
            // Ten pages of 45 rows of details.
            EXPECT_LE(pages->rowsHeld(), 500u) << "rows held for page 1";
            EXPECT_GE(pages->rowsHeld(), 45u);
            if (orders > 600)
                continue;
            const PageModel sorted =
                openReport(definition,
                           std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden),
                           everyPage())
                    ->allPages();
            const int count = int(sorted.pages.size());
            ASSERT_GT(count, 10);
            ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
            EXPECT_FALSE(pages->holdsFirstRowsOnly()) << "past the first rows every row is sorted";
            // The last page first, then every page back to the first: what the End key and paging
            // back ask for.
            auto jumped = openReport(definition, std::make_unique<CountingSource>(site.path(), c.indexes));
            for (int back = count - 1; back >= 0; --back)
                ASSERT_EQ(printed(jumped->page(back), back, count),
                          printed(sorted.pages[size_t(back)], back, count))
                    << "page " << back + 1;
        }
    }
}

// The completed list walks the completion dates from the first date on: the open orders, whose
// empty date the selection rules out, are not stepped over before page 1, at 600 and at 6,000 work
// orders (every seventh open, one completion date in twenty a day).
TEST_F(OrderedReportTest, TheCompletedListWalksOnlyTheCompletedOrders) {
    for (const int orders : {600, 6000}) {
        SCOPED_TRACE(orders);
        QTemporaryDir site;
        writeShippedReports(site.path());
        writeTasks(site.path(), orders);
        const ReportDefinition definition = readReportDefinition(site.filePath("WOCOMPL.RPT"));
        auto used = std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Used);
        CountingSource& reads = *used;
        auto pages = openReport(definition, std::move(used));
        pages->page(0);
        EXPECT_TRUE(pages->readsInOrder());
        // Page 1 (45 rows) needs the days it shows whole, their orders sorted by number among
        // themselves: its rows and one day's more at most.
        EXPECT_LE(reads.recordsWalked.load(), 45 + orders / 20 + 10) << "no open order stepped over";
        if (orders > 600)
            continue;
        const PageModel sorted = openReport(definition, std::make_unique<CountingSource>(
                                                            site.path(), CountingSource::Indexes::Hidden))
                                     ->allPages();
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
    }
}

// A group selection that sums and counts over groups whose order an index gives is decided a group
// at a time as the index is walked: page 1 costs the groups up to it, not the table, at 600 and at
// 6,000 work orders, and every page is the one the full sort lays out. The completed list grouped by
// day keeps the days whose orders' numbers lie above the middle on average: at 600 orders the first
// three days are dropped and page 1 needs the next five days or so, at 6,000 the first day fills it.
TEST_F(OrderedReportTest, AGroupSelectionThatSumsIsDecidedAGroupAtATimeInIndexOrder) {
    const struct {
        int orders;
        int daysRead;  // the days (groups) read at most for page 1, some 25 orders each at 600
    } sizes[] = {{600, 9}, {6000, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.orders);
        QTemporaryDir site;
        writeShippedReports(site.path());
        writeTasks(site.path(), size.orders);
        ReportDefinition byDay = readReportDefinition(site.filePath("WOCOMPL.RPT"));
        byDay.groups.push_back({QStringLiteral("{Tasks.COMPLETED}"), {}, {}});
        byDay.groupSelection =
            QStringLiteral("Sum ({Tasks.WO_NUM}) > Count ({Tasks.WO_NUM}) * %1").arg(1000 + size.orders / 2);
        auto used = std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Used);
        CountingSource& reads = *used;
        auto pages = openReport(byDay, std::move(used));
        pages->page(0);
        EXPECT_TRUE(pages->readsInOrder());
        EXPECT_LE(reads.recordsWalked.load(), size.daysRead * size.orders / 20) << "records read for page 1";
        if (size.orders > 600)
            continue;
        const PageModel sorted =
            openReport(byDay, std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden))
                ->allPages();
        ASSERT_GT(sorted.pages.size(), 1u);
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
    }
}

// Work orders spread unevenly over technicians (half of them Bob's, written in two letter cases, one
// group for the report), with every third one High, in no order an index gives.
struct SkewedTask {
    const char* written;
    QString technician;  // as the report groups it
    QString priority;
    int number;
};
SkewedTask skewedTask(int i, int count) {
    static const char* const technicians[] = {"Bob Smith",   "carol jones", "BOB SMITH",  "Dave_Brown",
                                              "carol jones", "Bob Smith",   "Erin White", "Bob Smith"};
    const char* written = technicians[(i * 5 + i / 7) % 8];
    return {written, QString::fromLatin1(written).toUpper(),
            i % 3 == 0 ? QStringLiteral("High") : QStringLiteral("Normal"), 1000 + (i * 7919) % count};
}
void writeSkewedTasks(const QString& dir, int count) {
    auto t = xbase::CdxIndexSet::createTable(QDir(dir).filePath("TASKS.DBF").toStdString(), indexedTasks());
    for (int i = 0; i < count; ++i) {
        const SkewedTask task = skewedTask(i, count);
        t->appendBlank();
        t->putNumber(t->requireField("WO_NUM"), task.number);
        t->putString(t->requireField("REQUEST"), "Requestor " + std::to_string(i % 23));
        t->putString(t->requireField("RESPONS"), task.written);
        t->putString(t->requireField("PRIORITY"), task.priority.toStdString());
        t->putDate(t->requireField("OPENDATE"), *xbase::Date::fromYmd(2026, 1 + i % 12, 1 + i % 28));
        t->flush();
    }
}

// A group selection that sums and counts over groups no index gives in order (by technician, and by
// priority within) is decided from totals added up in one reading: page 1 reads the table once,
// holding each group's first rows, and its own rows again, not every record once more for the
// selection and again for its groups' totals. Paging on past those rows sorts every row, decided
// the same way. Every page is the one the same report lays out with the rows kept chosen by a
// record selection instead, worked out here from the records written.
TEST_F(OrderedReportTest, AGroupSelectionOverAnOrderNoIndexGivesReadsTheTableOnceBeforePageOne) {
    for (const int orders : {800, 4500})
        ASSERT_NO_FATAL_FAILURE(groupSelectionOverAnOrderNoIndexGives(orders));
}

void OrderedReportTest::groupSelectionOverAnOrderNoIndexGives(int orders) {
    SCOPED_TRACE(orders);
    QTemporaryDir site;
    writeShippedReports(site.path());
    writeSkewedTasks(site.path(), orders);
    std::map<QString, int> count;
    std::map<QString, double> sum;
    std::map<std::pair<QString, QString>, int> countByPriority;
    for (int i = 0; i < orders; ++i) {
        const SkewedTask t = skewedTask(i, orders);
        ++count[t.technician];
        sum[t.technician] += t.number;
        ++countByPriority[{t.technician, t.priority}];
    }
    const QString bob = QStringLiteral("BOB SMITH"), carol = QStringLiteral("CAROL JONES");
    ASSERT_GT(count[bob], count[carol]);
    ASSERT_GT(count[carol], count[QStringLiteral("ERIN WHITE")]);
    const QString technician = QStringLiteral("UpperCase (Trim ({Tasks.RESPONS}))");
    // A record selection keeping the groups by technician and priority that `keeps` keeps.
    const auto groupsKept = [&](const std::function<bool(const QString&, const QString&)>& keeps) {
        QStringList kept;
        for (const auto& [group, n] : countByPriority)
            if (keeps(group.first, group.second))
                kept << QStringLiteral("(%1 = \"%2\" and {Tasks.PRIORITY} = \"%3\")")
                            .arg(technician, group.first, group.second);
        return kept.isEmpty() ? QStringLiteral("False") : kept.join(QStringLiteral(" or "));
    };
    const ReportDefinition byTechnician = readReportDefinition(site.filePath("WOASSIGN.RPT"));
    ReportDefinition byPriorityToo = byTechnician;
    byPriorityToo.groups.push_back({QStringLiteral("{Tasks.PRIORITY}"), {}, {}});
    const double between = (sum[bob] + sum[carol]) / 2;
    const int lowNumbers = 1000 + orders / 4;
    struct Case {
        const char* name;
        const ReportDefinition& definition;
        QString groupSelection;
        QString recordSelection;  // keeps the same rows
        bool readsAgain = false;  // the rows are read again to be decided
    };
    const Case cases[] = {
        {"technicians with more orders than carol", byTechnician,
         QStringLiteral("Count ({Tasks.WO_NUM}) > %1").arg(count[carol]),
         groupsKept([&](const QString& t, const QString&) { return count[t] > count[carol]; })},
        {"nested: the outer group's count, and the inner group's against it", byPriorityToo,
         QStringLiteral("Count ({Tasks.WO_NUM}, %1) >= %2 and Count ({Tasks.WO_NUM}) * 2 < Count "
                        "({Tasks.WO_NUM}, %1)")
             .arg(technician)
             .arg(count[carol]),
         groupsKept([&](const QString& t, const QString& p) {
             return count[t] >= count[carol] && countByPriority[{t, p}] * 2 < count[t];
         })},
        {"the outer group's sum, or the record's own priority", byPriorityToo,
         QStringLiteral("Sum ({Tasks.WO_NUM}, %1) > %2 or {Tasks.PRIORITY} = \"High\"")
             .arg(technician)
             .arg(between, 0, 'f', 1),
         groupsKept([&](const QString& t, const QString& p) { return sum[t] > between || p == "High"; })},
        // Every record's own number is read: at 4,500 orders more of them than are held apart, and
        // the rows are read again to be decided.
        {"the count, or the record's own number", byTechnician,
         QStringLiteral("Count ({Tasks.WO_NUM}) > %1 or {Tasks.WO_NUM} < %2")
             .arg(count[carol])
             .arg(lowNumbers),
         groupsKept([&](const QString& t, const QString&) { return count[t] > count[carol]; }) +
             QStringLiteral(" or {Tasks.WO_NUM} < %1").arg(lowNumbers),
         orders > 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions grouped;
        grouped.groupSelection = c.groupSelection;
        auto used = std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Used);
        CountingSource& reads = *used;
        auto pages = openReport(c.definition, std::move(used), grouped);
        pages->page(0);
        EXPECT_FALSE(pages->readsInOrder());
        if (c.readsAgain) {
            // Given up for a sort once the numbers outgrow what is held apart (some thousands read),
            // then the rows read again to be decided.
            EXPECT_FALSE(pages->holdsFirstRowsOnly());
            EXPECT_LE(reads.recordsRead.load(), 3 * orders + 100);
        } else {
            EXPECT_TRUE(pages->holdsFirstRowsOnly());
            EXPECT_LE(pages->rowsHeld(), 500u) << "rows held for page 1";
            EXPECT_LE(reads.recordsRead.load(), orders + 100) << "one reading, and page 1's rows again";
        }

        RunOptions chosen;
        chosen.selection = c.recordSelection;
        const PageModel expected =
            openReport(c.definition,
                       std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden), chosen)
                ->allPages();
        ASSERT_GT(expected.pages.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, expected));
    }

    // A group for each order, more than their first rows can be held for: those of the first groups
    // in the report's order are. Where the selection keeps those, page 1 comes from them; where it
    // drops them all, the rows are sorted whole.
    if (orders > 4096) {
        ReportDefinition byNumber = byTechnician;
        byNumber.groups[0].formula = QStringLiteral("{Tasks.WO_NUM}");
        const struct {
            const char* comparison;
            bool firstRows;
        } selections[] = {{"<", true}, {">", false}};
        for (const auto& s : selections) {
            SCOPED_TRACE(s.comparison);
            RunOptions grouped;
            grouped.groupSelection =
                QStringLiteral("Sum ({Tasks.WO_NUM}) %1 %2").arg(QLatin1String(s.comparison)).arg(lowNumbers);
            auto hidden = std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden);
            CountingSource& reads = *hidden;
            auto pages = openReport(byNumber, std::move(hidden), grouped);
            pages->page(0);
            EXPECT_EQ(pages->holdsFirstRowsOnly(), s.firstRows);
            if (s.firstRows) {
                EXPECT_LE(pages->rowsHeld(), 500u);
                EXPECT_LE(reads.recordsRead.load(), orders + 100);
            }
            RunOptions chosen;
            chosen.selection =
                QStringLiteral("{Tasks.WO_NUM} %1 %2").arg(QLatin1String(s.comparison)).arg(lowNumbers);
            const PageModel expected =
                openReport(byNumber,
                           std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden),
                           chosen)
                    ->allPages();
            ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, expected));
        }
    }

    // Groups whose keys sort alike yet differ (a name in two letter cases) take turns in the sorted
    // rows: their first rows are not picked out group by group, and the pages are the full sort's.
    ReportDefinition asWritten = byTechnician;
    asWritten.groups[0].formula = QStringLiteral("{Tasks.RESPONS}");
    RunOptions grouped;
    grouped.groupSelection = QStringLiteral("Count ({Tasks.WO_NUM}) > 1");
    auto pages = openReport(
        asWritten, std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Used), grouped);
    pages->page(0);
    EXPECT_FALSE(pages->holdsFirstRowsOnly());
    grouped.everyPage = true;
    const PageModel sorted =
        openReport(asWritten, std::make_unique<CountingSource>(site.path(), CountingSource::Indexes::Hidden),
                   grouped)
            ->allPages();
    ASSERT_NO_FATAL_FAILURE(expectThePagesOfTheSorted(*pages, sorted));
}

// A short report is whole in its first rows: counting and paging it to the end sorts nothing.
TEST_F(OrderedReportTest, AReportShorterThanItsFirstRowsIsCountedWithoutASort) {
    writeTasks(dir.path(), 90);
    DbfRowSource tables(dir.path());
    const PageModel sorted = runReport(shipped("WOASSIGN.RPT"), tables);
    const int count = int(sorted.pages.size());
    ASSERT_GT(count, 1);
    auto pages = openReport(shipped("WOASSIGN.RPT"),
                            std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Used));
    pages->page(0);
    EXPECT_EQ(pages->pageCount(), count);
    EXPECT_EQ(printed(pages->page(count - 1), count - 1, count),
              printed(sorted.pages.back(), count - 1, count));
    EXPECT_TRUE(pages->holdsFirstRowsOnly()) << "every row was among the first";
}

// Print pressed while the preview's pages are still being counted: the printer dialog offers the
// pages without a count, and the pages are laid out and printed by a twin on another thread while
// the window shows the progress. Not one row is laid out on the window's thread for it, and the PDF
// holds every page.
TEST_F(OrderedReportTest, PrintFromAPreviewStillCountingLaysNothingOutOnTheWindowsThread) {
    writeTasks(dir.path(), 2000);
    QTemporaryDir pdfDir;
    const ScopedEnvironment pdfFolder("VK_PDF_DIR", pdfDir.path());
    const int count =
        openReport(shipped("WOASSIGN.RPT"), std::make_unique<DbfRowSource>(dir.path()), everyPage())
            ->pageCount();
    std::atomic<int> twinReads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 2, twinReads);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ASSERT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of ..."));

    bool dialogSeen = false, progressSeen = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->accept();
        }
        if (preview && preview->printProgress())
            progressSeen = true;
    });
    answer.start();
    rowsLaidOutOnWindowThread = 0;
    layoutRowHook = &countRowOnWindowThread;
    QTest::keyClick(preview->printButton(), Qt::Key_Space);
    layoutRowHook = nullptr;
    answer.stop();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(rowsLaidOutOnWindowThread.load(), 0);
    const QString pdf = QDir(pdfDir.path()).filePath(QStringLiteral("Work Orders by Assignee.pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << QDir(pdfDir.path()).entryList().join(' ').toStdString();
    EXPECT_EQ(fixtures::pdfPageCount(pdf), count);
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Once the pages are counted, a far page is laid out from where the count found its page began: the
// last page of 4,000 work orders lays out its own rows and the page's before it, not the report.
TEST_F(OrderedReportTest, AFarPageOnceCountedLaysOutOnlyTheRowsNearIt) {
    writeTasks(dir.path(), 4000);
    for (const char* report : {"WOASSIGN.RPT", "WOSTATUS.RPT"}) {
        SCOPED_TRACE(report);
        auto pages = openReport(shipped(QLatin1String(report)), std::make_unique<DbfRowSource>(dir.path()),
                                everyPage());
        const int count = pages->pageCount();
        ASSERT_GT(count, 50);
        const PageModel sorted =
            runReport(shipped(QLatin1String(report)), *std::make_unique<DbfRowSource>(dir.path()));
        rowsLaidOutOnWindowThread = 0;
        layoutRowHook = &countRowOnWindowThread;
        const QStringList last = printed(pages->page(count - 1), count - 1, count);
        const QStringList middle = printed(pages->page(count / 2), count / 2, count);
        layoutRowHook = nullptr;
        EXPECT_LE(rowsLaidOutOnWindowThread.load(), 4 * 46) << "two pages of rows for each";
        EXPECT_EQ(last, printed(sorted.pages.back(), count - 1, count));
        EXPECT_EQ(middle, printed(sorted.pages[size_t(count / 2)], count / 2, count));
    }
}

// Escape in the progress window, pages already printed, stops the printing at the next page: no PDF
// is left, not even part of one, and nothing is said.
TEST_F(OrderedReportTest, EscapeWhilePrintingStopsItAndLeavesNoFile) {
    writeTasks(dir.path(), 2000);
    QTemporaryDir pdfDir;
    const ScopedEnvironment pdfFolder("VK_PDF_DIR", pdfDir.path());
    std::atomic<int> printReads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 3, printReads);
    ASSERT_TRUE(preview);
    QTRY_VERIFY(preview->lastButton()->isEnabled());  // the count is done: the next twin prints

    bool escaped = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
        QDialog* progress = preview ? preview->printProgress() : nullptr;
        if (!progress || escaped)
            return;
        for (QLabel* line : progress->findChildren<QLabel*>())
            if (line->text().startsWith(QStringLiteral("Printing page"))) {
                escaped = true;
                QTest::keyClick(progress, Qt::Key_Escape);
            }
    });
    answer.start();
    EXPECT_FALSE(preview->print());
    answer.stop();
    EXPECT_TRUE(escaped);
    EXPECT_EQ(QDir(pdfDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Printing straight from a menu reads, sorts, lays out and prints every page on a worker while the
// window's thread waits behind the progress window: to a PDF file named, to the PDF file of a machine
// with no printer set up, and to a printer printing to a file. Not one record is read nor one row
// laid out on the window's thread, and the PDF is the one the report read whole writes.
TEST_F(OrderedReportTest, PrintingFromAMenuReadsAndLaysOutNothingOnTheWindowsThread) {
    writeTasks(dir.path(), 2000);
    QTemporaryDir pdfDir;
    const ScopedEnvironment pdfFolder("VK_PDF_DIR", pdfDir.path());
    const QString reference = dir.filePath("reference.pdf");
    {
        auto whole =
            openReport(shipped("WOASSIGN.RPT"), std::make_unique<DbfRowSource>(dir.path()), everyPage());
        QString error;
        ASSERT_TRUE(writePdf(*whole, reference, &error)) << error.toStdString();
    }
    const int count = fixtures::pdfPageCount(reference);
    ASSERT_GT(count, 20);
    const QString text = fixtures::pdfText(reference);

    const struct {
        const char* name;
        std::function<void(TCrpe&)> setUp;
        QString written;
    } cases[] = {
        {"a PDF file named", [&](TCrpe& e) { e.OutputFile = dir.filePath("named.pdf"); },
         dir.filePath("named.pdf")},
        {"no printer set up", [](TCrpe&) {},
         QDir(pdfDir.path()).filePath(QStringLiteral("Work Orders by Assignee.pdf"))},
        {"a printer printing to a file",
         [&](TCrpe& e) {
             QPrinter chosen;
             chosen.setOutputFormat(QPrinter::PdfFormat);
             chosen.setOutputFileName(dir.filePath("chosen.pdf"));
             e.setPrinter(chosen);
         },
         dir.filePath("chosen.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        TCrpe engine;
        engine.setRowSourceFactory([](const QString& directory) -> std::unique_ptr<RowSource> {
            return std::make_unique<CountingSource>(directory, CountingSource::Indexes::Used);
        });
        engine.Destination = ReportDestination::ToPrinter;
        engine.ReportName = dir.filePath("WOASSIGN.RPT");
        c.setUp(engine);
        bool progressSeen = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* up = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                progressSeen = progressSeen || up->windowTitle() == QStringLiteral("Printing");
        });
        watch.start();
        rowsLaidOutOnWindowThread = 0;
        recordsReadOnWindowThread = 0;
        layoutRowHook = &countRowOnWindowThread;
        const bool ok = engine.Execute();
        layoutRowHook = nullptr;
        watch.stop();
        ASSERT_TRUE(ok) << engine.lastError().toStdString();
        EXPECT_TRUE(progressSeen);
        EXPECT_EQ(recordsReadOnWindowThread.load(), 0);
        EXPECT_EQ(rowsLaidOutOnWindowThread.load(), 0);
        EXPECT_EQ(engine.lastOutputFile(), c.written);
        EXPECT_EQ(fixtures::pdfPageCount(c.written), count);
        EXPECT_EQ(fixtures::pdfText(c.written), text);
    }
}

// Escape in the progress window of a print from a menu, while the rows are still being read or once
// pages are printing: the report stops at its next record, Execute answers false without a word, and
// no PDF is left, not even part of one.
TEST_F(OrderedReportTest, EscapeWhilePrintingFromAMenuStopsAtTheNextRecordAndLeavesNoFile) {
    writeTasks(dir.path(), 1000);
    const struct {
        const char* name;
        QString line;  // the progress window's line when Escape is pressed
    } cases[] = {
        {"while the rows are read", QStringLiteral("Laying out the pages...")},
        {"while the pages print", QStringLiteral("Printing page")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir pdfDir;
        ScriptedMessages messages;
        std::atomic<int> reads{0};
        TCrpe engine;
        engine.setRowSourceFactory([&reads](const QString& directory) -> std::unique_ptr<RowSource> {
            return std::make_unique<SlowSource>(directory, reads);
        });
        engine.Destination = ReportDestination::ToPrinter;
        engine.ReportName = dir.filePath("WOASSIGN.RPT");
        engine.OutputFile = QDir(pdfDir.path()).filePath("out.pdf");
        EscapeAtProgressLine escape(reads, c.line);
        EXPECT_FALSE(engine.Execute());
        ASSERT_TRUE(escape.pressed()) << "the progress window was up";
        EXPECT_LE(reads.load(), escape.countAtEscape() + 2) << "the report stopped at its next record";
        EXPECT_EQ(engine.lastError(), QString());
        EXPECT_EQ(engine.lastOutputFile(), QString());
        EXPECT_EQ(QDir(pdfDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// A table that fails to read while a print from a menu reads it is told as before, and no file is left.
TEST_F(OrderedReportTest, ATableFaultWhilePrintingFromAMenuIsToldAndLeavesNoFile) {
    writeTasks(dir.path(), 300);
    QTemporaryDir pdfDir;
    auto failing = std::make_shared<std::atomic<bool>>(true);
    TCrpe engine;
    engine.setRowSourceFactory([failing](const QString& directory) -> std::unique_ptr<RowSource> {
        return std::make_unique<FailingSource>(directory, failing);
    });
    engine.Destination = ReportDestination::ToPrinter;
    engine.ReportName = dir.filePath("WOASSIGN.RPT");
    engine.OutputFile = QDir(pdfDir.path()).filePath("out.pdf");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Table TASKS.DBF could not be read."));
    EXPECT_FALSE(engine.Execute());
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(engine.lastError(), QStringLiteral("Table TASKS.DBF could not be read."));
    EXPECT_EQ(QDir(pdfDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Once counted, the twin builds the last page, reading every row again for the report's total.
// Closing the preview meanwhile stops that at the next row too.
TEST_F(OrderedReportTest, ClosingThePreviewStopsTheLastPagesTotals) {
    writeTasks(dir.path(), 2000);
    const int count =
        openReport(shipped("WOASSIGN.RPT"), std::make_unique<DbfRowSource>(dir.path()), everyPage())
            ->pageCount();
    std::atomic<int> twinReads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 2, twinReads);
    ASSERT_TRUE(preview);
    QTRY_COMPARE_WITH_TIMEOUT(preview->pageLabel()->text(), QStringLiteral("Page 1 of %1").arg(count), 20000);
    EXPECT_FALSE(preview->lastButton()->isEnabled()) << "the last page is still being built";
    const int atClose = twinReads.load();
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    EXPECT_LE(twinReads.load(), atClose + 50) << "the totals stopped when the window closed";
}

// Every road through the preview of a long report leaves the window's thread free: opening, paging
// on past the rows held for the first pages while the pages are still being counted, on to a page
// whose group footer counts a group of hundreds of records, End, and Home. Not one record is read
// nor one row laid out there, and every page shown is the page of the report read whole and sorted.
TEST_F(OrderedReportTest, NoRoadThroughThePreviewReadsOrLaysOutOnTheWindowsThread) {
    writeTasks(dir.path(), 1000);
    const PageModel sorted =
        openReport(shipped("WOASSIGN.RPT"),
                   std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Hidden), everyPage())
            ->allPages();
    const int count = int(sorted.pages.size());
    constexpr int kPastHeldRows = 12;  // ten pages of rows are held for the first pages
    int footer = -1;
    for (int i = kPastHeldRows + 1; i < count - 1 && footer < 0; ++i)
        for (const DrawItem& item : sorted.pages[size_t(i)].items)
            if (item.text == QStringLiteral("Count:"))
                footer = i;
    ASSERT_GT(footer, kPastHeldRows) << "a technician's group ends in mid-report";

    std::atomic<int> twinReads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview;
    const auto press = [&](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(preview.data(), key);
    };
    struct Road {
        const char* name;
        std::function<void()> take;
        int page;
    };
    const Road roads[] = {
        {"open", [&] { preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 2, twinReads); }, 0},
        {"PageDown past the rows held while counting", [&] { press(Qt::Key_PageDown, kPastHeldRows); },
         kPastHeldRows},
        {"on to a page ending a group", [&] { press(Qt::Key_PageDown, footer - kPastHeldRows); }, footer},
        {"End",
         [&] {
             ASSERT_TRUE(QTest::qWaitFor([&] { return preview->lastButton()->isEnabled(); }, 20000));
             press(Qt::Key_End, 1);
         },
         count - 1},
        {"Home", [&] { press(Qt::Key_Home, 1); }, 0},
        {"zoom", [&] { preview->zoomBox()->setCurrentIndex(preview->zoomBox()->findData(3.0)); }, 0},
    };
    layoutRowHook = &countRowOnWindowThread;
    pageImageHook = &countImageOnWindowThread;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        rowsLaidOutOnWindowThread = 0;
        recordsReadOnWindowThread = 0;
        imagesDrawnOnWindowThread = 0;
        road.take();
        ASSERT_TRUE(preview);
        ASSERT_TRUE(fixtures::waitUntilShown(*preview, road.page));
        EXPECT_EQ(recordsReadOnWindowThread.load(), 0);
        EXPECT_EQ(rowsLaidOutOnWindowThread.load(), 0);
        EXPECT_EQ(imagesDrawnOnWindowThread.load(), 0);
        if (road.page == kPastHeldRows) {
            EXPECT_EQ(preview->knownPageCount(), -1) << "the pages were still being counted";
        }
        const int known = preview->knownPageCount();
        EXPECT_EQ(printed(preview->shownPage(), road.page, known),
                  printed(sorted.pages[size_t(road.page)], road.page, known));
    }
    layoutRowHook = nullptr;
    pageImageHook = nullptr;
    EXPECT_EQ(preview->knownPageCount(), count);
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The preview opens at once, before page 1 is laid out; Escape meanwhile closes it at once, and the
// laying out stops at its next record.
TEST_F(OrderedReportTest, EscapeBeforePageOneIsLaidOutClosesThePreviewAtOnce) {
    writeTasks(dir.path(), 2000);
    std::atomic<int> reads{0};
    TCrpe engine;
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 1, reads);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Laying out page 1..."));
    EXPECT_EQ(preview->shownPageIndex(), -1);
    for (QToolButton* b :
         {preview->firstButton(), preview->previousButton(), preview->lastButton(), preview->printButton()})
        EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    EXPECT_TRUE(preview->closeButton()->isEnabled());
    QTRY_VERIFY(reads.load() > 0);
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    const int atClose = reads.load();
    EXPECT_LT(atClose, 2000) << "page 1 was still being laid out";
    QTest::qWait(50);
    EXPECT_EQ(reads.load(), atClose) << "the laying out stopped with the window";
}

// A table that fails to read while a page is laid out: the fault is told, and the window keeps the
// page it showed (or, failing on page 1, closes, having nothing to show). Once the table reads again,
// the next page shows.
TEST_F(OrderedReportTest, ATableFaultWhileLayingOutIsToldAndThePageShownStays) {
    writeTasks(dir.path(), 1000);
    auto failing = std::make_shared<std::atomic<bool>>(false);
    TCrpe engine;
    engine.ShowErrors = false;
    engine.setRowSourceFactory([failing](const QString& directory) -> std::unique_ptr<RowSource> {
        return std::make_unique<FailingSource>(directory, failing);
    });
    engine.Destination = ReportDestination::ToWindow;
    engine.ReportName = dir.filePath("WOASSIGN.RPT");
    {
        SCOPED_TRACE("page 1");
        ScriptedMessages messages;
        messages.expect(QStringLiteral("TASKS.DBF could not be read"));
        *failing = true;
        ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
        QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
        QTRY_VERIFY(messages.allAnswered());
        QTRY_VERIFY(preview.isNull());
    }
    SCOPED_TRACE("page 2");
    *failing = false;
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    QTRY_VERIFY(preview->lastButton()->isEnabled());  // the twin counted before the table failed
    const QStringList first = printed(preview->shownPage(), 0, preview->knownPageCount());
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("TASKS.DBF could not be read"));
        *failing = true;
        QTest::keyClick(preview.data(), Qt::Key_PageDown);
        QTRY_VERIFY(messages.allAnswered());
    }
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pageIndex(), 0);
    EXPECT_FALSE(preview->layingOut());
    EXPECT_EQ(printed(preview->shownPage(), 0, preview->knownPageCount()), first);
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of %1").arg(preview->knownPageCount()));
    *failing = false;
    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    EXPECT_TRUE(fixtures::waitUntilShown(*preview, 1));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The copy that counts the pages meets a table it cannot read: the fault is told once, page 1 stays,
// and the window goes on paging without a count.
TEST_F(OrderedReportTest, AFaultWhileCountingIsToldAndThePagesShownStay) {
    writeTasks(dir.path(), 1000);
    auto reading = std::make_shared<std::atomic<bool>>(false);
    auto failing = std::make_shared<std::atomic<bool>>(true);
    auto opened = std::make_shared<std::atomic<int>>(0);
    TCrpe engine;
    // The first connection is the preview's own; the second, the copy that counts.
    engine.setRowSourceFactory([=](const QString& directory) -> std::unique_ptr<RowSource> {
        return std::make_unique<FailingSource>(directory, (*opened)++ == 0 ? reading : failing);
    });
    engine.Destination = ReportDestination::ToWindow;
    engine.ReportName = dir.filePath("WOASSIGN.RPT");
    ScriptedMessages messages;
    messages.expect(QStringLiteral("TASKS.DBF could not be read"));
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    QTRY_VERIFY(messages.allAnswered());
    QTRY_VERIFY(!preview->layingOut());
    EXPECT_EQ(preview->pageLabel()->text(), QStringLiteral("Page 1 of ..."));
    EXPECT_FALSE(preview->lastButton()->isEnabled());
    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    EXPECT_TRUE(fixtures::waitUntilShown(*preview, 1));
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A group selection that counts over groups no index gives has every row read and sorted before page
// 1; closing the preview meanwhile stops that at the next record too.
TEST_F(OrderedReportTest, ClosingThePreviewStopsAGroupSelectionsCount) {
    writeTasks(dir.path(), 400);
    std::atomic<int> reads{0};
    TCrpe engine;
    engine.GroupSelectionFormula = QStringList{QStringLiteral("Count ({Tasks.WO_NUM}) >= 1")};
    QPointer<PreviewWindow> preview = previewWithSlowConnection(engine, "WOASSIGN.RPT", 1, reads);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.load() > 100; }, 20000)) << "the rows are being read";
    const int atClose = reads.load();
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(preview.isNull());
    EXPECT_LE(reads.load(), atClose + 5) << "the count stopped when the window closed";
}

// A page that fails while the window is being closed says nothing once the window is gone.
TEST_F(OrderedReportTest, APageThatFailsAfterEscapeSaysNothing) {
    writeTasks(dir.path(), 1000);
    auto failing = std::make_shared<std::atomic<bool>>(false);
    TCrpe engine;
    engine.setRowSourceFactory([failing](const QString& directory) -> std::unique_ptr<RowSource> {
        return std::make_unique<FailingSource>(directory, failing);
    });
    engine.Destination = ReportDestination::ToWindow;
    engine.ReportName = dir.filePath("WOASSIGN.RPT");
    ASSERT_TRUE(engine.Execute()) << engine.lastError().toStdString();
    QPointer<PreviewWindow> preview = engine.ReportWindowHandle();
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    ScriptedMessages messages;  // none expected
    *failing = true;
    QTest::keyClick(preview.data(), Qt::Key_PageDown);
    QThread::msleep(200);  // the fault is told before the Escape is taken in
    QTest::keyClick(preview.data(), Qt::Key_Escape);
    QTRY_VERIFY(preview.isNull());
    EXPECT_TRUE(messages.allAnswered());
}

// Sorting every row (no index gives the order) holds a few bytes for each: its record's place and
// compact keys (the group keys of a report take few values and are held once each), never its whole
// keys twice over.
TEST_F(OrderedReportTest, ASortOfEveryRowHoldsAFewBytesForEachRow) {
    writeTasks(dir.path(), 4000);
    for (const char* report : {"WOASSIGN.RPT", "WOSTATUS.RPT", "WOCOMPL.RPT", "WO.RPT"}) {
        SCOPED_TRACE(report);
        auto pages = openReport(shipped(QLatin1String(report)),
                                std::make_unique<CountingSource>(dir.path(), CountingSource::Indexes::Hidden),
                                everyPage());
        ASSERT_GT(pages->pageCount(), 10);
        EXPECT_GT(pages->sortBytesPerRow(), 0.0);
        // A place, the keys' bytes (a number, or a date and a number) and the sort's order.
        EXPECT_LE(pages->sortBytesPerRow(), 36.0);
    }
}

// Every row held, sorted or read in index order, costs its record's place and little more: a group
// is held by its first row, not by two numbers for each row.
TEST_F(OrderedReportTest, EveryRowHeldCostsItsPlaceAndLittleMore) {
    writeTasks(dir.path(), 4000);
    struct Case {
        const char* report;
        CountingSource::Indexes indexes;
        bool inOrder;
    } cases[] = {
        {"WOASSIGN.RPT", CountingSource::Indexes::Hidden, false},
        {"WOSTATUS.RPT", CountingSource::Indexes::Used, true},
        {"WOSTATUS.RPT", CountingSource::Indexes::Hidden, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        auto pages = openReport(shipped(QLatin1String(c.report)),
                                std::make_unique<CountingSource>(dir.path(), c.indexes), everyPage());
        ASSERT_GT(pages->pageCount(), 10);
        ASSERT_EQ(pages->readsInOrder(), c.inOrder);
        ASSERT_GT(pages->rowsHeld(), 3000u);
        EXPECT_LE(double(pages->rowBytesHeld()) / double(pages->rowsHeld()), 10.0);
    }
}
