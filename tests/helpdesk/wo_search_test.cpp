// The Search page of the work-order window: word groups joined with And, Or and Not over the real
// full-text index and TASKS.DBF, the enabling of the edits, typed text that looks like query syntax,
// and a missing index.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <vector>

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
#include "tests/support/scripted_messages.h"

using helpdesk::dmHD;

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

TEST(SearchWords, AreCutToTheWordBufferAtAWholeWord) {
    const QString fits = QString(99, QLatin1Char('a'));
    EXPECT_EQ(helpdesk::fitSearchWords(fits), fits);
    const QString words = QString(95, QLatin1Char('a')) + QStringLiteral(" bcdefgh");
    EXPECT_EQ(helpdesk::fitSearchWords(words), QString(95, QLatin1Char('a')));
    EXPECT_EQ(helpdesk::fitSearchWords(QString(150, QLatin1Char('z'))), QString());
}

}  // namespace
