#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

class Locks : public ::testing::Test {
protected:
    void SetUp() override {
        Table::setLockRetry(2, 1);
        auto t = Table::create(dir_.file("LOCKS.DBF"), test::sampleSpec("LOCKS.DBF"));
        for (int i = 0; i < 5; ++i)
            t->appendBlank();
    }
    void TearDown() override { Table::setLockRetry(5, 20); }
    std::unique_ptr<Table> open(OpenOptions o = {}) { return Table::open(dir_.file("locks.dbf"), o); }
    test::TestDir dir_;
};

TEST_F(Locks, RecordLocksConflictBetweenCursorsOfOneProcess) {
    auto a = open(), b = open();
    EXPECT_TRUE(a->lockRecord(1));
    EXPECT_TRUE(a->lockRecord(1));  // again by the holder
    EXPECT_FALSE(b->lockRecord(1));
    EXPECT_TRUE(b->lockRecord(2));
    EXPECT_TRUE(a->isRecordLocked(1));
    EXPECT_FALSE(a->isRecordLocked(2));
    // another cursor opening and closing the table drops nobody's locks
    open()->close();
    EXPECT_FALSE(b->lockRecord(1));
    a->unlockRecord(1);
    EXPECT_TRUE(b->lockRecord(1));
    b->close();
    EXPECT_TRUE(a->lockRecord(1));
    EXPECT_TRUE(a->lockRecord(2));
}

TEST_F(Locks, FileLockConflictsWithRecordLocks) {
    auto a = open(), b = open();
    ASSERT_TRUE(a->lockRecord(3));
    EXPECT_FALSE(b->lockFile());
    a->unlockRecord(3);
    ASSERT_TRUE(b->lockFile());
    EXPECT_FALSE(a->lockRecord(5));
    EXPECT_FALSE(a->lockFile());
    EXPECT_TRUE(b->lockRecord(5));  // the holder of the file lock may still lock records
    b->unlockFile();
    EXPECT_FALSE(a->lockRecord(5)) << "the record lock taken under the file lock must survive unlockFile";
    EXPECT_TRUE(a->lockRecord(4));
    b->unlockAll();
    EXPECT_TRUE(a->lockRecord(5));
}

TEST_F(Locks, ExclusiveOpenExcludesEveryOtherOpen) {
    {
        auto shared = open();
        EXPECT_THROW(open({.exclusive = true}), LockError);
    }
    auto excl = open({.exclusive = true});
    EXPECT_THROW(open(), LockError);
    EXPECT_THROW(open({.readOnly = true}), LockError);
    excl->close();
    EXPECT_NO_THROW(open());
}

TEST_F(Locks, LocksHoldBetweenProcesses) {
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char c = 'n';
        try {
            auto t = open();
            c = t->lockRecord(2) ? 'y' : 'n';
            (void)!write(toParent[1], &c, 1);
            (void)!read(toChild[0], &c, 1);  // hold the lock until told
        } catch (...) {
            (void)!write(toParent[1], &c, 1);
        }
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    auto t = open();
    EXPECT_FALSE(t->lockRecord(2));
    EXPECT_FALSE(t->lockFile());
    EXPECT_TRUE(t->lockRecord(3));
    (void)!write(toChild[1], &c, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(t->lockRecord(2));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
}

// A record whose memo cannot be stored (another user holds the memo file's lock) is not written half
// filled by whatever the cursor does next: the next append writes only its own record.
TEST_F(Locks, ARecordWhoseMemoFailsIsNotWrittenByTheNextAppend) {
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // another user in the middle of storing a memo
        char c = 'n';
        try {
            int fd = io::openFile(dir_.file("LOCKS.FPT"), false);
            c = io::tryLock(fd, io::kHeaderLockByte, 1, io::LockKind::Exclusive, "LOCKS.FPT") ? 'y' : 'n';
        } catch (...) {
        }
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        auto t = open();
        t->appendBlank();
        const uint32_t first = t->recno();
        t->putString(0, "FIRST");
        EXPECT_THROW(t->putMemo(5, "the first record's notes"), LockError);
        EXPECT_FALSE(t->changed());
        t->appendBlank();
        EXPECT_EQ(t->recno(), first);  // the failed record was taken off again
        t->putString(0, "SECOND");
        t->flush();
    }
    (void)!write(toChild[1], &c, 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        close(fd);
    auto t = open({.readOnly = true});
    std::vector<std::string> names;
    for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
        t->goTo(r);
        names.push_back(t->getString(0));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "", "", "", "", "SECOND"}));
}

// A record begun in memory becomes the file's only when it is appended whole: another cursor sees
// nothing of it before, and a cancel, a memo that cannot be stored or a header another user holds
// leaves nothing of it at all.
TEST_F(Locks, ARecordBegunInMemoryIsAppendedWholeOrNotAtAll) {
    auto a = open(), b = open();
    a->beginAppend();
    EXPECT_TRUE(a->appending());
    a->putString(0, "WHOLE");
    a->putNumber(1, 7);
    EXPECT_EQ(b->physicalCount(), 5u);
    a->flush();
    EXPECT_FALSE(a->appending());
    ASSERT_EQ(b->physicalCount(), 6u);
    b->goTo(6);
    EXPECT_EQ(b->getString(0), "WHOLE");
    EXPECT_EQ(b->getNumber(1), 7);
    EXPECT_TRUE(b->lockRecord(6)) << "a record appended whole is not kept locked";
    b->unlockRecord(6);

    a->beginAppend();
    a->putString(0, "CANCELLED");
    a->cancelChanges();
    EXPECT_TRUE(a->eof());
    EXPECT_FALSE(a->appending());

    // Another user in the middle of storing a memo, then of appending.
    const int memoFd = io::openFile(dir_.file("LOCKS.FPT"), false);
    ASSERT_TRUE(io::tryLock(memoFd, io::kHeaderLockByte, 1, io::LockKind::Exclusive, "LOCKS.FPT"));
    a->beginAppend();
    a->putString(0, "NO MEMO");
    EXPECT_THROW(a->putMemo(5, "notes"), LockError);
    EXPECT_FALSE(a->appending());
    EXPECT_TRUE(a->eof());
    io::unlock(memoFd, io::kHeaderLockByte, 1);
    ::close(memoFd);

    const int dbfFd = io::openFile(dir_.file("LOCKS.DBF"), false);
    ASSERT_TRUE(io::tryLock(dbfFd, io::kHeaderLockByte, 1, io::LockKind::Exclusive, "LOCKS.DBF"));
    a->beginAppend();
    a->putString(0, "HEADER HELD");
    EXPECT_THROW(a->flush(), LockError);
    EXPECT_FALSE(a->appending());
    EXPECT_TRUE(a->eof());
    a->flush();  // nothing is left to write
    io::unlock(dbfFd, io::kHeaderLockByte, 1);
    ::close(dbfFd);

    a->beginAppend();
    a->putString(0, "LAST");
    a->putMemo(5, "its notes");
    a->close();  // writes it, as any pending change
    std::vector<std::string> names;
    for (b->top(); !b->eof(); b->skip())
        names.push_back(b->getString(0));
    EXPECT_EQ(names, (std::vector<std::string>{"", "", "", "", "", "WHOLE", "LAST"}));
    b->goTo(7);
    EXPECT_EQ(b->getMemo(5), "its notes");
}

// Appends `count` records named tag0, tag1, ... through a cursor of its own, as one technician does.
// Returns what went wrong, or an empty text. Exceptions stay here: an appender may run on a thread or in
// a child process, where an escaping one would abort the whole test program.
// With `inMemory`, each record is begun in memory and appended whole.
std::string appendNamed(const std::string& path, const std::string& tag, int count, bool inMemory = false) {
    try {
        auto t = Table::open(path);
        for (int i = 0; i < count; ++i) {
            if (inMemory)
                t->beginAppend();
            else
                t->appendBlank();
            t->putString(0, tag + std::to_string(i));
            t->flush();
        }
        t->close();
        return {};
    } catch (const std::exception& e) {
        return tag + ": " + e.what();
    }
}

class ConcurrentAppends : public Locks {
protected:
    static constexpr int kEach = 150;
    static constexpr int kFirst = 5;  // the fixture's blank records

    void SetUp() override {
        Locks::SetUp();
        // The header lock is held only for two small writes, but a writer can be held up far longer than
        // that under load (the kernel throttling writers, a busy journal): wait out any such stall, so that
        // only a lock that is never released could fail these tests.
        Table::setLockRetry(60000, 1);
    }

    // Every appended record is there once, the count matches and the file still ends with one
    // end-of-file mark right after the last record.
    void expectEveryRecordOnce(const std::vector<std::string>& tags) {
        auto t = open();
        const uint32_t expected = uint32_t(kFirst + kEach * int(tags.size()));
        EXPECT_EQ(t->physicalCount(), expected);
        std::multiset<std::string> names;
        for (t->top(); !t->eof(); t->skip())
            if (!t->getString(0).empty())
                names.insert(t->getString(0));
        std::multiset<std::string> wanted;
        for (const auto& tag : tags)
            for (int i = 0; i < kEach; ++i)
                wanted.insert(tag + std::to_string(i));
        EXPECT_EQ(names, wanted);
        const DbfHeader h = t->header();
        const auto file = t->path();
        t->close();
        const uint64_t size = std::filesystem::file_size(file);
        ASSERT_EQ(size, h.headerLength + uint64_t(expected) * h.recordLength + 1);
        std::ifstream in(file, std::ios::binary);
        in.seekg(std::streamoff(size - 1));
        EXPECT_EQ(in.get(), 0x1A);
    }
};

// In both, one appender fills in blank records it appended, the other appends records begun in memory.
TEST_F(ConcurrentAppends, TwoCursorsOfOneProcessNeverShareOrLoseARecord) {
    std::string problemA, problemB;
    const std::string path = dir_.file("locks.dbf");
    std::thread one([&] { problemA = appendNamed(path, "a", kEach); });
    std::thread two([&] { problemB = appendNamed(path, "b", kEach, true); });
    one.join();
    two.join();
    EXPECT_EQ(problemA, "");
    EXPECT_EQ(problemB, "");
    expectEveryRecordOnce({"a", "b"});
}

TEST_F(ConcurrentAppends, TwoProcessesNeverShareOrLoseARecord) {
    const std::string path = dir_.file("locks.dbf");
    std::vector<pid_t> children;
    for (const char* tag : {"p", "q"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string problem = appendNamed(path, tag, kEach, tag[0] == 'q');
            if (!problem.empty())
                std::fprintf(stderr, "%s\n", problem.c_str());
            _exit(problem.empty() ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an appending process failed";
    }
    expectEveryRecordOnce({"p", "q"});
}

}  // namespace
}  // namespace xbase
