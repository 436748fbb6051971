// The Search page of the work-order window: word groups joined with And, Or and Not over the real
// full-text index and TASKS.DBF, the enabling of the edits, typed text that looks like query syntax,
// a missing index, hits that reach the grid while the search runs, and what the window's thread reads
// to show a great many of them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/new_data_directory.h"
#include "helpdesk/task_key_text.h"
#include "platform/fts/fts.h"
#include "platform/ui/grid.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

#include "helpdesk/dm_hd.h"
#include "helpdesk/wo_search_page.h"
#include "helpdesk/work_order_search.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/fts/fts_index.h"
#include "platform/ui/db_controls.h"
#include "platform/xbase/table_internals.h"
#include "tests/helpdesk/hd_fixture.h"
#include "tests/helpdesk/search_hold.h"
#include "tests/support/scripted_messages.h"

using helpdesk::dmHD;
using searchhold::SearchHold;
using searchhold::waitFor;

namespace {

class WorkOrderSearch : public ::testing::Test {
protected:
    void SetUp() override {
        dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, dir_.path());
        dmHD = dm_.get();
        addOrder(201, "Printer jams", "Replaced roller", "paper feed");
        addOrder(202, "Printer offline", "Restarted spooler", "");
        addOrder(203, "Monitor flicker", "Replaced cable", "");
        addOrder(204, "Slow network", "", "printer queue");
        page_ = std::make_unique<helpdesk::TWorkOrderSearchPage>();
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        dm_.reset();
        dmHD = nullptr;
    }

    void addOrder(int woNum, const char* text, const char* note, const char* descript) {
        data::TTable* t = dmHD->tblTasks;
        t->append();
        t->fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(woNum);
        t->fieldByName(QStringLiteral("TASK"))->setAsString(QString::fromLatin1(text));
        if (*note)
            t->fieldByName(QStringLiteral("NOTE"))->setAsString(QString::fromLatin1(note));
        if (*descript)
            t->fieldByName(QStringLiteral("DESCRIPT"))->setAsString(QString::fromLatin1(descript));
        t->post();
    }

    // Fills the page as the user would (the edits are enabled as they are typed in) and searches.
    void search(const char* w1, QRadioButton* join1, const char* w2, QRadioButton* join2, const char* w3) {
        page_->eSrch1->setText(QString::fromLatin1(w1));
        page_->eSrch1KeyPress();
        page_->eSrch2->setText(QString::fromLatin1(w2));
        page_->eSrch1KeyPress();
        page_->eSrch3->setText(QString::fromLatin1(w3));
        join1->setChecked(true);
        join2->setChecked(true);
        page_->btnSearchClick();
        EXPECT_TRUE(waitFor([this] { return !page_->searching(); }));
    }

    // The work-order numbers the result grid lists, in its order.
    std::vector<int> listed() {
        std::vector<int> numbers;
        data::TTable* t = page_->tblSearch;
        if (!t->active())
            return numbers;
        const int field = t->fieldByName(QStringLiteral("WO_NUM"))->index();
        for (const quint32 recno : t->recordNumbers())
            numbers.push_back(t->recordValues(recno)[field].toInt());
        return numbers;
    }

    hdfixture::HelpDeskDirectory dir_;
    std::unique_ptr<helpdesk::TdmHD> dm_;
    std::unique_ptr<helpdesk::TWorkOrderSearchPage> page_;
};

TEST_F(WorkOrderSearch, JoinsTheWordGroups) {
    ASSERT_TRUE(page_->SearchOpened);
    auto* p = page_.get();
    const struct {
        const char* what;
        const char* w1;
        QRadioButton* join1;
        const char* w2;
        QRadioButton* join2;
        const char* w3;
        std::vector<int> expected;
    } cases[] = {
        {"one group: summary, resolution and description",
         "printer",
         p->optAnd1,
         "",
         p->optAnd2,
         "",
         {201, 202, 204}},
        {"lower and upper case alike", "REPLACED", p->optAnd1, "", p->optAnd2, "", {201, 203}},
        {"and", "printer", p->optAnd1, "roller", p->optAnd2, "", {201}},
        {"and in both rows: one word list", "printer", p->optAnd1, "replaced", p->optAnd2, "roller", {201}},
        {"or, without duplicates", "printer", p->optOr1, "replaced", p->optAnd2, "", {201, 202, 203, 204}},
        {"not", "replaced", p->optNot1, "printer", p->optAnd2, "", {203}},
        {"or, then not", "printer", p->optOr1, "monitor", p->optNot2, "replaced", {202, 204}},
        {"not with nothing to take away", "printer", p->optNot1, "keyboard", p->optAnd2, "", {201, 202, 204}},
        {"no hits", "keyboard", p->optAnd1, "", p->optAnd2, "", {}},
        // Typed text is only ever words to look for, never operators of the index's query language.
        {"quotes and operators", "printer\" OR \"monitor", p->optAnd1, "", p->optAnd2, "", {}},
        {"a column filter", "TASK:printer", p->optAnd1, "", p->optAnd2, "", {}},
        {"NEAR", "NEAR(printer monitor)", p->optAnd1, "", p->optAnd2, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        search(c.w1, c.join1, c.w2, c.join2, c.w3);
        // The grid follows the WO_NUM tag, which runs newest first.
        EXPECT_EQ(listed(), std::vector<int>(c.expected.rbegin(), c.expected.rend()));
        EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("%1 Matches found").arg(c.expected.size()));
        EXPECT_EQ(page_->tblSearch->active(), !c.expected.empty());
    }
}

TEST_F(WorkOrderSearch, HitsAreMarkedInTheQueryByRecordNumber) {
    search("printer", page_->optAnd1, "", page_->optAnd2, "");
    EXPECT_TRUE(page_->tblSearch->hasRecordQuery());
    EXPECT_TRUE(page_->tblSearch->query().isEmpty()) << "no condition of one term per hit";
    // Another technician deletes a hit: the next refresh drops it.
    data::TTable* tasks = dmHD->tblTasks;
    for (tasks->first(); !tasks->eof(); tasks->next())
        if (tasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger() == 202)
            break;
    tasks->deleteRecord();
    page_->tblSearch->refresh();
    EXPECT_EQ(listed(), (std::vector<int>{204, 201}));
    // A search without hits leaves nothing of the last one behind.
    search("keyboard", page_->optAnd1, "", page_->optAnd2, "");
    EXPECT_FALSE(page_->tblSearch->active());
    search("monitor", page_->optAnd1, "", page_->optAnd2, "");
    EXPECT_EQ(listed(), std::vector<int>{203});
}

TEST_F(WorkOrderSearch, AWordInManyOrdersCostsWhatAWordInOneDoes) {
    for (int i = 0; i < 300; ++i)
        addOrder(300 + i, "Printer toner low", "", "");
    struct Cost {
        uint64_t prepared, read;
    };
    const auto costOf = [this](const char* words) {
        const Cost before{fts::FtsIndex::statementsPrepared(), xbase::TableInternals::recordsRead()};
        search(words, page_->optOr1, "keyboard", page_->optAnd2, "");
        return Cost{fts::FtsIndex::statementsPrepared() - before.prepared,
                    xbase::TableInternals::recordsRead() - before.read};
    };
    const Cost one = costOf("monitor");
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("1 Matches found"));
    const Cost many = costOf("printer");
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("303 Matches found"));
    // No hit is read again or matched by statements of its own.
    EXPECT_LE(many.prepared, one.prepared) << one.prepared << " then " << many.prepared;

    // The search itself reads no work order: the index's own text confirms the hits.
    helpdesk::WorkOrderSearchRequest request;
    request.words1 = QStringLiteral("printer");
    request.words2 = QStringLiteral("monitor");
    request.join1 = helpdesk::SearchJoin::Or;
    const uint64_t read = xbase::TableInternals::recordsRead();
    const uint64_t prepared = fts::FtsIndex::statementsPrepared();
    EXPECT_EQ(helpdesk::searchWorkOrders(dmHD->taskIndexFile(), request).records.size(), 304);
    EXPECT_EQ(xbase::TableInternals::recordsRead() - read, 0u);
    EXPECT_LE(fts::FtsIndex::statementsPrepared() - prepared, 4u);
}

// The window's searches keep one connection to the index and its statements for the session: after
// the first, a search prepares nothing, whatever its groups, and still sees the latest saves.
TEST_F(WorkOrderSearch, SearchingAgainPreparesNothing) {
    search("printer", page_->optAnd1, "", page_->optAnd2, "");
    addOrder(205, "Printer smudges", "", "");
    const uint64_t before = fts::FtsIndex::statementsPrepared();
    search("printer", page_->optOr1, "monitor", page_->optNot2, "replaced");
    EXPECT_EQ(listed(), (std::vector<int>{205, 204, 202}));
    search("replaced", page_->optNot1, "printer", page_->optAnd2, "");
    EXPECT_EQ(listed(), std::vector<int>{203});
    EXPECT_EQ(fts::FtsIndex::statementsPrepared() - before, 0u);
}

TEST_F(WorkOrderSearch, TheResultShowsTheMemosOfTheCurrentOrder) {
    search("roller", page_->optAnd1, "", page_->optAnd2, "");
    ASSERT_EQ(listed(), std::vector<int>{201});
    EXPECT_EQ(page_->gridSrchMemo1->toPlainText(), QStringLiteral("paper feed"));
    EXPECT_EQ(page_->gridSrchMemo2->toPlainText(), QStringLiteral("Replaced roller"));
    EXPECT_FALSE(page_->tblSearch->fieldByName(QStringLiteral("NOTE"))->visible());
    EXPECT_EQ(page_->tblSearch->fieldByName(QStringLiteral("TASK"))->displayLabel(),
              QStringLiteral("Summary"));
}

TEST_F(WorkOrderSearch, TheEditsAreEnabledOneKeyLate) {
    EXPECT_FALSE(page_->eSrch2->isEnabled());
    EXPECT_FALSE(page_->PnlOpt2->isEnabled());
    QTest::keyClick(page_->eSrch1, Qt::Key_P);
    EXPECT_FALSE(page_->eSrch2->isEnabled());  // the first key is not counted yet
    QTest::keyClick(page_->eSrch1, Qt::Key_R);
    EXPECT_TRUE(page_->eSrch2->isEnabled());
    EXPECT_TRUE(page_->PnlOpt2->isEnabled());
    EXPECT_FALSE(page_->eSrch3->isEnabled());
    QTest::keyClicks(page_->eSrch2, QStringLiteral("ab"));
    EXPECT_TRUE(page_->eSrch3->isEnabled());
    page_->eSrch3->setText(QStringLiteral("x"));

    // Emptying group 1 disables and clears the others, one key after the other.
    page_->eSrch1->clear();
    QTest::keyClick(page_->eSrch1, Qt::Key_Shift);
    QTest::keyClick(page_->eSrch1, Qt::Key_Shift);
    EXPECT_FALSE(page_->eSrch2->isEnabled());
    EXPECT_TRUE(page_->eSrch2->text().isEmpty());
    EXPECT_TRUE(page_->eSrch3->text().isEmpty());

    // With group 1 empty the search does nothing.
    page_->btnSearchClick();
    EXPECT_TRUE(page_->lblMatchCnt->text().isEmpty());
}

TEST_F(WorkOrderSearch, AMissingIndexIsReportedAndChangesNothing) {
    search("printer", page_->optAnd1, "", page_->optAnd2, "");
    ASSERT_EQ(listed().size(), 3u);
    ASSERT_TRUE(QFile::remove(dir_.taskIndex()));
    ScriptedMessages messages;
    messages.expect(QStringLiteral("Fast text index could not be opened for searching : error# -1"));
    search("monitor", page_->optAnd1, "", page_->optAnd2, "");
    EXPECT_TRUE(messages.allAnswered());
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("3 Matches found"));
}

TEST_F(WorkOrderSearch, UnreadableWorkOrdersAreTriedAgainAtEachSearchAndSaidSo) {
    page_.reset();
    const QString tasks =
        dir_.file(QDir(dir_.path()).entryList({QStringLiteral("tasks.dbf")}, QDir::Files).value(0));
    const QString away = tasks + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(tasks, away));
    page_ = std::make_unique<helpdesk::TWorkOrderSearchPage>();
    page_->show();
    EXPECT_FALSE(page_->SearchOpened);
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Work orders cannot be read for searching"));
        search("printer", page_->optAnd1, "", page_->optAnd2, "");
        EXPECT_TRUE(messages.allAnswered());
        EXPECT_TRUE(page_->lblMatchCnt->text().isEmpty());  // not "0 Matches found"
        EXPECT_FALSE(page_->tblSearch->active());
    }
    ASSERT_TRUE(QFile::rename(away, tasks));
    search("printer", page_->optAnd1, "", page_->optAnd2, "");
    EXPECT_TRUE(page_->SearchOpened);
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("3 Matches found"));
}

// The hits come out in batches while the search runs, each hit once and final: what the batches
// hand out is the result, whatever the joins, and a cancel keeps what was handed out.
TEST_F(WorkOrderSearch, HitsAreHandedOutAsTheyAreFound) {
    for (int i = 0; i < 40; ++i)
        addOrder(300 + i, i % 2 ? "Printer toner low" : "Monitor toner low", i % 3 ? "" : "replaced", "");
    using helpdesk::SearchJoin;
    const struct {
        const char* what;
        const char *w1, *w2, *w3;
        SearchJoin join1, join2;
    } cases[] = {
        {"one group", "toner", "", "", SearchJoin::And, SearchJoin::And},
        {"or", "printer", "monitor", "", SearchJoin::Or, SearchJoin::And},
        {"not", "toner", "replaced", "", SearchJoin::Not, SearchJoin::And},
        {"or, then not", "printer", "monitor", "replaced", SearchJoin::Or, SearchJoin::Not},
        {"not, then or", "toner", "printer", "replaced", SearchJoin::Not, SearchJoin::Or},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        helpdesk::WorkOrderSearchRequest request{QString::fromLatin1(c.w1), QString::fromLatin1(c.w2),
                                                 QString::fromLatin1(c.w3), c.join1, c.join2};
        const QVector<quint32> whole = helpdesk::searchWorkOrders(dmHD->taskIndexFile(), request).records;
        ASSERT_FALSE(whole.isEmpty());
        std::vector<quint32> handed;
        int batches = 0;
        helpdesk::SearchHits hits;
        hits.batchHits = 4;
        hits.batch = [&](const QVector<quint32>& batch) {
            ++batches;
            EXPECT_TRUE(std::is_sorted(batch.begin(), batch.end()));
            handed.insert(handed.end(), batch.begin(), batch.end());
        };
        const auto result = helpdesk::searchWorkOrders(dmHD->taskIndexFile(), request, {}, nullptr, hits);
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.records, whole);
        EXPECT_EQ(std::set<quint32>(handed.begin(), handed.end()).size(), handed.size()) << "a hit twice";
        std::sort(handed.begin(), handed.end());
        EXPECT_EQ(QVector<quint32>(handed.begin(), handed.end()), whole);
        EXPECT_GT(batches, 1);

        // Cancelled after the first batch: it says so and keeps the hits handed out, no more.
        std::atomic<bool> cancel{false};
        handed.clear();
        hits.batch = [&](const QVector<quint32>& batch) {
            handed.insert(handed.end(), batch.begin(), batch.end());
            cancel = true;
        };
        const auto stopped = helpdesk::searchWorkOrders(dmHD->taskIndexFile(), request, {}, &cancel, hits);
        EXPECT_TRUE(stopped.cancelled);
        EXPECT_EQ(stopped.records, QVector<quint32>(handed.begin(), handed.end()));
        EXPECT_LT(stopped.records.size(), whole.size());
    }
}

// The grid lists hits while the search is still running (held on its thread after a first batch).
TEST_F(WorkOrderSearch, HitsReachTheGridBeforeTheSearchEnds) {
    for (int i = 0; i < 300; ++i)
        addOrder(300 + i, "Printer toner low", "", "");
    SearchHold hold(50);
    page_->eSrch1->setText(QStringLiteral("printer"));
    page_->btnSearchClick();
    ASSERT_TRUE(waitFor([&] { return hold.held(); }));
    EXPECT_TRUE(waitFor([&] { return page_->gridSrch->model()->rowCount() > 0; }));
    EXPECT_TRUE(page_->searching());
    EXPECT_EQ(hold.batches(), 1);
    EXPECT_EQ(page_->gridSrch->model()->rowCount(), 50);
    EXPECT_FALSE(page_->btnSearch->isEnabled()) << "one search at a time";
    hold.release();
    ASSERT_TRUE(waitFor([this] { return !page_->searching(); }));
    EXPECT_GT(hold.batches(), 1);
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("303 Matches found"));
    EXPECT_TRUE(page_->btnSearch->isEnabled());
}

// The list shows the newest orders first, and so does the first batch: while the search still runs,
// the grid's first rows are the ones it ends with, found among the list's first keys. (Oldest first,
// the list passed over the key of every newer order to find its first row: at a million orders the
// window froze for a third of a second.)
TEST_F(WorkOrderSearch, TheFirstBatchIsTheNewestHits) {
    for (int i = 0; i < 300; ++i)
        addOrder(300 + i, "Printer toner low", "", "");
    SearchHold hold(50);
    page_->eSrch1->setText(QStringLiteral("printer"));
    page_->btnSearchClick();
    ASSERT_TRUE(waitFor([&] { return hold.held(); }));
    ASSERT_TRUE(waitFor([&] { return page_->gridSrch->model()->rowCount() > 0; }));
    QAbstractItemModel* rows = page_->gridSrch->model();
    EXPECT_EQ(rows->index(0, 0).data().toInt(), 599);
    EXPECT_EQ(rows->index(49, 0).data().toInt(), 550);
    hold.release();
    ASSERT_TRUE(waitFor([this] { return !page_->searching(); }));
    EXPECT_EQ(rows->index(0, 0).data().toInt(), 599);
    EXPECT_EQ(page_->lastResult().records.size(), 303);
    EXPECT_TRUE(std::is_sorted(page_->lastResult().records.begin(), page_->lastResult().records.end()));
}

// However many hits a search has, the window's thread reads about a page of work orders to show them:
// the hits' deleted marks are read on the search's thread, the rest as the grid shows rows.
TEST_F(WorkOrderSearch, TheWindowReadsAPageOfWorkOrdersForManyHits) {
    constexpr int kMany = 5000;
    page_.reset();
    dm_.reset();
    dmHD = nullptr;
    {
        namespace fs = std::filesystem;
        const fs::path dir = dir_.path().toStdString();
        auto t = xbase::Table::open(xbase::resolvePath((dir / "TASKS.DBF").string()).string(),
                                    xbase::OpenOptions{.exclusive = true});
        auto set = t->detachIndexSet();
        const uint32_t first = t->physicalCount() + 1;
        for (int i = 0; i < kMany; ++i)
            core::appendRecord(*t, {{"WO_NUM", std::to_string(1000 + i)}, {"TASK", "Printer toner low"}});
        set.reset();
        xbase::CdxIndexSet::reindex(*t);
        t->goTo(first + kMany - 1);  // the newest hit, deleted since it was indexed
        t->remove();
        t->close();
        const int h = fts::FtsOpen(dir_.taskIndex().toUtf8().constData(), fts::FtsModeUpdate, 0);
        ASSERT_GE(h, 0);
        const QByteArray text = helpdesk::taskKeyText(QStringLiteral("Printer toner low"), {}, {}).toUtf8();
        for (int i = 0; i < kMany; ++i)
            ASSERT_EQ(fts::FtsAdd(h, text.constData()), int(first) + i);
        ASSERT_EQ(fts::FtsClose(h), 0);
    }
    dm_ = std::make_unique<helpdesk::TdmHD>(nullptr, dir_.path());
    dmHD = dm_.get();
    page_ = std::make_unique<helpdesk::TWorkOrderSearchPage>();
    page_->show();

    // All the hits in one batch, as a search that ends between two looks of the window hands them.
    SearchHold hold(kMany * 2);
    hold.release();
    const uint64_t before = xbase::TableInternals::recordsReadOnThisThread();
    search("printer", page_->optAnd1, "", page_->optAnd2, "");
    const uint64_t read = xbase::TableInternals::recordsReadOnThisThread() - before;
    EXPECT_EQ(page_->lblMatchCnt->text(), QStringLiteral("%1 Matches found").arg(kMany - 1 + 3));
    EXPECT_EQ(hold.batches(), 1);
    // The page the list reads, and the rows it paints, each read again for its values.
    EXPECT_LE(read, uint64_t(3 * ui::TableModel::kPageRows)) << read << " work orders read";
    EXPECT_LE(page_->gridSrch->model()->rowCount(), 2 * ui::TableModel::kPageRows);
    // The newest first, the deleted one passed over.
    ASSERT_GT(page_->gridSrch->model()->rowCount(), 0);
    EXPECT_EQ(page_->gridSrch->model()->index(0, 0).data().toInt(), 1000 + kMany - 2);
}

TEST(SearchWords, AreCutToTheWordBufferAtAWholeWord) {
    const QString fits = QString(99, QLatin1Char('a'));
    EXPECT_EQ(helpdesk::fitSearchWords(fits), fits);
    const QString words = QString(95, QLatin1Char('a')) + QStringLiteral(" bcdefgh");
    EXPECT_EQ(helpdesk::fitSearchWords(words), QString(95, QLatin1Char('a')));
    EXPECT_EQ(helpdesk::fitSearchWords(QString(150, QLatin1Char('z'))), QString());
}

}  // namespace
