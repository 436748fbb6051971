// The work orders' full-text entries: their key text, writing after a save (add, replace, padding),
// removal after a delete, and an index that is missing or held by another user.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <vector>

#include "core/fts_wrapper.h"
#include "helpdesk/task_index_upkeep.h"
#include "helpdesk/task_key_text.h"
#include "platform/fts/fts.h"
#include "platform/fts/fts_index.h"
#include "tests/support/scripted_messages.h"

using core::TFts;
using helpdesk::removeTaskEntry;
using helpdesk::writeTaskEntry;

namespace {

// The cases pin the joining rule: the task is always followed by one space and the note, and the
// description is added after a further space only when it is not empty, so an empty note leaves
// two spaces and an all-empty order gives a single space.
TEST(TaskKeyText, JoinsTaskNoteAndDescription) {
    struct Case {
        const char* task;
        const char* note;
        const char* descript;
        const char* key;
    };
    const Case cases[] = {
        {"Printer jammed", "Cleared the tray", "Room 12", "Printer jammed Cleared the tray Room 12"},
        {"Printer jammed", "", "Room 12", "Printer jammed  Room 12"},
        {"Printer jammed", "Cleared", "", "Printer jammed Cleared"},
        {"Printer jammed", "", "", "Printer jammed "},
        {"", "", "", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(helpdesk::taskKeyText(QString::fromUtf8(c.task), QString::fromUtf8(c.note),
                                        QString::fromUtf8(c.descript)),
                  QString::fromUtf8(c.key));
}

// Each test gets a fresh temporary directory, and index_ is the path of the task index inside it,
// which a test either builds with createIndex or leaves absent.
class TaskIndexUpkeep : public ::testing::Test {
protected:
    void SetUp() override { index_ = QDir(dir_.path()).filePath(QStringLiteral("tasks.ia")); }

    // The texts become entries in the order given, and the tests below rely on the first being
    // found as record 1, the second as record 2, and so on; any failed step aborts the test.
    void createIndex(const std::vector<QString>& texts) {
        TFts fts;
        ASSERT_GE(fts.CreateIndex(QDir(dir_.path()).filePath(QStringLiteral("Tasks.IA")), 128, 3, 1, 1), 0);
        for (const QString& t : texts)
            ASSERT_GT(fts.Add(t), 0);
        ASSERT_EQ(fts.Close(), 0);
    }
    // An index that cannot be opened returns the single value -1, so it cannot be confused with a
    // search that finds nothing; a SetSearch result other than 1 also yields an empty list.
    std::vector<int> search(const QString& words) {
        TFts fts;
        std::vector<int> out;
        if (fts.Open(index_, TFts::OpenSearch, 0) < 0)
            return {-1};
        if (fts.SetSearch(words) == 1)
            for (int n = fts.NextRec(); n > 0; n = fts.NextRec())
                out.push_back(n);
        fts.Close();
        return out;
    }
    // NumRecs counts numbered places, so a removed or padded place still counts, as the padding
    // and delete tests show; -1 means the index could not be opened.
    int entries() {
        TFts fts;
        if (fts.Open(index_, TFts::OpenSearch, 0) < 0)
            return -1;
        const int n = fts.NumRecs();
        fts.Close();
        return n;
    }

    QTemporaryDir dir_;
    QString index_;
};

// Record 3 on a two-entry index is added as a new entry, while record 2 already exists and is
// replaced: its old word "dark" no longer matches and the count stays at 3.
TEST_F(TaskIndexUpkeep, ANewOrderIsAddedAndASavedOneReplaced) {
    createIndex({QStringLiteral("printer jammed"), QStringLiteral("monitor dark")});
    TFts fts;
    writeTaskEntry(fts, index_, 3, QStringLiteral("scanner offline "));
    EXPECT_EQ(entries(), 3);
    // The stored text is lower case and the query upper case, so the match does not depend on
    // case.
    EXPECT_EQ(search(QStringLiteral("SCANNER")), std::vector<int>{3});

    writeTaskEntry(fts, index_, 2, QStringLiteral("monitor replaced "));
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(search(QStringLiteral("DARK")), std::vector<int>{});
    EXPECT_EQ(search(QStringLiteral("MONITOR")), std::vector<int>{2});
}

// With one entry, writing record 4 first fills places 2 and 3 so the new text lands at number 4; a
// later write of record 3 takes the padded place instead of adding a fifth entry.
TEST_F(TaskIndexUpkeep, AnIndexBehindTheTableIsPaddedSoTheNumberStillFits) {
    createIndex({QStringLiteral("printer jammed")});
    TFts fts;
    writeTaskEntry(fts, index_, 4, QStringLiteral("router down "));
    EXPECT_EQ(entries(), 4);
    EXPECT_EQ(search(QStringLiteral("ROUTER")), std::vector<int>{4});
    // The order saved meanwhile by someone else then takes its own place.
    writeTaskEntry(fts, index_, 3, QStringLiteral("switch down "));
    EXPECT_EQ(search(QStringLiteral("DOWN")), (std::vector<int>{3, 4}));
    EXPECT_EQ(entries(), 4);
}

// The gap here is three times kTaskIndexPadSlice places, yet fewer than 20 statements may be
// prepared, so the padding cost must not grow with the number of places it fills.
TEST_F(TaskIndexUpkeep, AnIndexFarBehindIsPaddedWithTheSameFewStatements) {
    createIndex({QStringLiteral("printer jammed")});
    TFts fts;
    const uint64_t before = fts::FtsIndex::statementsPrepared();
    writeTaskEntry(fts, index_, 3 * helpdesk::kTaskIndexPadSlice, QStringLiteral("router down "));
    EXPECT_LT(fts::FtsIndex::statementsPrepared() - before, 20u);
    EXPECT_EQ(entries(), 3 * helpdesk::kTaskIndexPadSlice);
    EXPECT_EQ(search(QStringLiteral("ROUTER")), std::vector<int>{3 * helpdesk::kTaskIndexPadSlice});
    EXPECT_EQ(search(QStringLiteral("PRINTER")), std::vector<int>{1});
}

// Removing record 2 keeps its place, so the count stays 3 and record 4 still gets number 4 rather
// than sliding down to 3.
TEST_F(TaskIndexUpkeep, ADeletedOrderLeavesItsNumberBehind) {
    createIndex(
        {QStringLiteral("printer jammed"), QStringLiteral("printer smokes"), QStringLiteral("printer ok")});
    TFts fts;
    removeTaskEntry(fts, index_, 2);
    EXPECT_EQ(entries(), 3);
    EXPECT_EQ(search(QStringLiteral("PRINTER")), (std::vector<int>{1, 3}));
    writeTaskEntry(fts, index_, 4, QStringLiteral("printer new "));
    EXPECT_EQ(search(QStringLiteral("PRINTER")), (std::vector<int>{1, 3, 4}));
}

// On save, a missing index produces exactly one message carrying error -1; on delete it produces
// none, and neither call creates the file.
TEST_F(TaskIndexUpkeep, AMissingIndexIsReportedOnSaveAndPassedOverOnDelete) {
    TFts fts;
    {
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Fast text index could not be opened for searching : error# -1"));
        writeTaskEntry(fts, index_, 1, QStringLiteral("anything "));
        EXPECT_TRUE(messages.allAnswered());
        ASSERT_EQ(messages.seen().size(), 1u);
        EXPECT_EQ(messages.seen()[0].text,
                  QStringLiteral("Fast text index could not be opened for searching : error# -1"));
    }
    removeTaskEntry(fts, index_, 1);  // no message expected
    EXPECT_FALSE(QFile::exists(index_)) << "updating never creates the index";
}

// The busy timeout is cut to 100 ms while holder keeps the index open for update, so the save must
// report FtsErrLocked well within 5 seconds instead of waiting; the previous timeout is restored
// afterwards.
TEST_F(TaskIndexUpkeep, AHeldIndexIsReportedWithoutWaitingLong) {
    createIndex({QStringLiteral("printer jammed")});
    const int previous = fts::FtsBusyTimeout();
    fts::FtsSetBusyTimeout(100);
    TFts holder;
    ASSERT_GE(holder.Open(index_, TFts::OpenUpdate, 0), 0);

    TFts fts;
    ScriptedMessages messages;
    messages.expect(QStringLiteral("error# ") + QString::number(fts::FtsErrLocked));
    const auto start = std::chrono::steady_clock::now();
    writeTaskEntry(fts, index_, 2, QStringLiteral("waits "));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    removeTaskEntry(fts, index_, 1);  // silent
    EXPECT_TRUE(messages.allAnswered());

    holder.Close();
    fts::FtsSetBusyTimeout(previous);
    // Once the lock is released, only the original entry is there: the failed save left nothing
    // behind.
    EXPECT_EQ(search(QStringLiteral("PRINTER")), std::vector<int>{1});
}

// A file that is not an index is reported with FtsErrNotIndex, and its bytes must stay exactly as
// written.
TEST_F(TaskIndexUpkeep, AnIndexOfAnotherKindIsReportedAndLeftAlone) {
    {
        QFile f(index_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an index");
    }
    TFts fts;
    ScriptedMessages messages;
    messages.expect(QStringLiteral("error# ") + QString::number(fts::FtsErrNotIndex));
    writeTaskEntry(fts, index_, 1, QStringLiteral("x "));
    EXPECT_TRUE(messages.allAnswered());
    QFile f(index_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not an index"));
}

// Two workstations save new orders at the same time; their records are numbered alternately, and each
// may reach the index before or after the other's order.
TEST_F(TaskIndexUpkeep, TwoWorkstationsSavingAtOnceEachFindTheirOwnOrders) {
    // Each child process writes kEach orders, one parity of record numbers each, so alpha gets 1,
    // 3, 5 and bravo gets 2, 4, 6.
    createIndex({});
    constexpr int kEach = 25;
    auto run = [&](int firstRecNo, const char* word) {
        // In the parent, fork returns the child's pid, which run hands back; only the child
        // continues past this point.
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        // Any message box in a child ends it with status 9, which the parent's exit-status check
        // turns into a failure.
        ui::setMessageResponder([](const ui::MessageRequest&) -> ui::MsgButton { _exit(9); });
        // A 10-second busy timeout lets each child wait out the other's lock instead of reporting
        // it.
        fts::FtsSetBusyTimeout(10000);
        TFts fts;
        // Saves land out of order: the later record of each pair first.
        for (int i = kEach - 1; i >= 0; --i)
            writeTaskEntry(fts, index_, firstRecNo + 2 * i,
                           QString::fromLatin1(word) + QStringLiteral(" order "));
        // _exit ends the child without running the test framework's teardown or exit handlers a
        // second time.
        _exit(0);
    };
    const pid_t a = run(1, "alpha");
    const pid_t b = run(2, "bravo");
    for (pid_t pid : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<int> odd, even;
    for (int i = 0; i < kEach; ++i) {
        odd.push_back(1 + 2 * i);
        even.push_back(2 + 2 * i);
    }
    // 50 places in total, with no gaps and no duplicates, even though each child's writes arrived
    // in descending order and interleaved with the other's.
    EXPECT_EQ(entries(), 2 * kEach);
    EXPECT_EQ(search(QStringLiteral("ALPHA")), odd);
    EXPECT_EQ(search(QStringLiteral("BRAVO")), even);
}

}  // namespace
