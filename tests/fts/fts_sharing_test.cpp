// Several users on one index file: the write lock, concurrent updates from other processes, an update
// cut off by a crash, and the search connection kept between searches.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fts/fts.h"
#include "platform/fts/fts_index.h"
#include "tests/fts/temp_dir.h"

using namespace fts;

namespace {

class BusyTimeout {
public:
    explicit BusyTimeout(int ms) : previous_(FtsBusyTimeout()) { FtsSetBusyTimeout(ms); }
    ~BusyTimeout() { FtsSetBusyTimeout(previous_); }

private:
    int previous_;
};

int countHits(const std::string& name, const std::string& words) {
    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    if (s < 0)
        return s;
    int n = 0;
    if (FtsSet(s, words.c_str()) == 1)
        while (FtsNextRec(s) > 0)
            ++n;
    FtsClose(s);
    return n;
}

// Runs `body` in a child process and returns its exit status.
template <typename Body>
pid_t spawn(Body body) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(FtsSharing, AHeldIndexIsReportedLockedWithinTheBusyTimeout) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    ASSERT_EQ(FtsClose(FtsCreate(name.c_str(), 128, 3, 1, 1)), 0);
    BusyTimeout timeout(100);

    const int holder = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(FtsAdd(holder, "held"), 1);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FtsOpen(name.c_str(), FtsModeUpdate, 0), FtsErrLocked);
    // Generous bound: the point is that the caller is not held up indefinitely.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Searching is still possible and sees the committed state.
    EXPECT_EQ(countHits(name, "HELD"), 0);
    EXPECT_EQ(FtsClose(holder), 0);

    const int next = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(next, 0) << "the lock is released on close";
    EXPECT_EQ(FtsNumRecs(next), 1);
    FtsClose(next);
}

TEST(FtsSharing, UpdatesFromSeveralProcessesAllLand) {
    TempDir dir;
    const std::string name = dir.file("Tasks.IA");
    ASSERT_EQ(FtsClose(FtsCreate(name.c_str(), 128, 3, 1, 1)), 0);
    constexpr int kPerProcess = 30;

    // Each process does what a save does: open for update, read the count, add, close.
    auto worker = [&](const char* word, const char* spelling) {
        return [&, word, spelling] {
            FtsSetBusyTimeout(10000);
            const std::string own = dir.file(spelling);
            for (int i = 0; i < kPerProcess; ++i) {
                const int h = FtsOpen(own.c_str(), FtsModeUpdate, 0);
                if (h < 0)
                    return 1;
                const int before = FtsNumRecs(h);
                const std::string text = std::string(word) + " order " + std::to_string(i);
                if (FtsAdd(h, text.c_str()) != before + 1)
                    return 2;
                if (FtsClose(h) != 0)
                    return 3;
            }
            return 0;
        };
    };
    const pid_t a = spawn(worker("ALPHA", "tasks.ia"));
    const pid_t b = spawn(worker("bravo", "TASKS.IA"));
    EXPECT_EQ(exitStatus(a), 0);
    EXPECT_EQ(exitStatus(b), 0);

    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(FtsNumRecs(s), 2 * kPerProcess);
    FtsClose(s);
    EXPECT_EQ(countHits(name, "alpha"), kPerProcess);
    EXPECT_EQ(countHits(name, "BRAVO"), kPerProcess);
    EXPECT_EQ(countHits(name, "ORDER"), 2 * kPerProcess);
}

TEST(FtsSharing, AnUpdateCutOffByACrashLeavesTheIndexAsItWas) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    {
        const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
        ASSERT_EQ(FtsAdd(h, "kept"), 1);
        ASSERT_EQ(FtsClose(h), 0);
    }
    const pid_t child = spawn([&] {
        const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
        if (h < 0)
            return 1;
        for (int i = 0; i < 200; ++i)
            FtsAdd(h, "lost in the crash");
        FtsReplace(h, "lost", 1);
        return 0;  // leaves without closing, as a crashed program would
    });
    ASSERT_EQ(exitStatus(child), 0);

    const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 1);
    FtsClose(h);
    EXPECT_EQ(countHits(name, "KEPT"), 1);
    EXPECT_EQ(countHits(name, "LOST"), 0);
}

// A search leaves its connection and statements for the next search of the file: the next prepares
// nothing, another user's update meanwhile does not wait for it, and whatever happened to the file
// since (entries added elsewhere, a new file renamed into place, a file written over or removed) is
// what the next search sees.
TEST(FtsSharing, TheKeptSearchConnectionHoldsNoLockAndFollowsTheFile) {
    TempDir dir;
    const std::string name = dir.file("Tasks.IA");
    {
        const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
        ASSERT_EQ(FtsAdd(h, "alpha one"), 1);
        ASSERT_EQ(FtsClose(h), 0);
    }
    ASSERT_EQ(countHits(name, "ALPHA"), 1);
    const uint64_t prepared = FtsIndex::statementsPrepared();
    EXPECT_EQ(countHits(dir.file("tasks.ia"), "ALPHA"), 1);
    EXPECT_EQ(FtsIndex::statementsPrepared() - prepared, 0u) << "a search repeated prepares nothing";

    // Another process searches (with connections of its own) and adds, waiting at most 100 ms.
    const pid_t writer = spawn([&] {
        FtsSetBusyTimeout(100);
        if (countHits(name, "ALPHA") != 1)
            return 1;
        const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
        if (h < 0)
            return 2;
        if (FtsAdd(h, "bravo two") != 2)
            return 3;
        return FtsClose(h) == 0 ? 0 : 4;
    });
    EXPECT_EQ(exitStatus(writer), 0);
    EXPECT_EQ(countHits(name, "BRAVO"), 1);

    // Two searches at once: each has a connection to itself.
    const int first = FtsOpen(name.c_str(), FtsModeSearch, 0);
    const int second = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_EQ(FtsSet(first, "ALPHA"), 1);
    ASSERT_EQ(FtsSet(second, "BRAVO"), 1);
    EXPECT_EQ(FtsNextRec(first), 1);
    EXPECT_EQ(FtsNextRec(second), 2);
    EXPECT_EQ(FtsClose(first), 0);
    EXPECT_EQ(FtsClose(second), 0);

    // A rebuild writes a new file and renames it into place.
    const std::string rebuilt = dir.file("tasks.ia.rebuilding");
    {
        const int h = FtsCreate(rebuilt.c_str(), 128, 3, 1, 1);
        ASSERT_EQ(FtsAdd(h, "charlie three"), 1);
        ASSERT_EQ(FtsClose(h), 0);
    }
    std::filesystem::rename(rebuilt, name);
    EXPECT_EQ(countHits(name, "CHARLIE"), 1);
    EXPECT_EQ(countHits(name, "ALPHA"), 0);

    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << "written over by another program, a good while longer than the header of an index";
    }
    EXPECT_EQ(FtsOpen(name.c_str(), FtsModeSearch, 0), FtsErrNotIndex);
    std::filesystem::remove(name);
    EXPECT_EQ(FtsOpen(name.c_str(), FtsModeSearch, 0), FtsErrNoFile);
}
