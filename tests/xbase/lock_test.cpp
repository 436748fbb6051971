#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "platform/xbase/error.h"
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

TEST_F(Locks, ConcurrentAppendsNeverShareARecord) {
    Table::setLockRetry(200, 1);
    auto appendMany = [&](const std::string& tag) {
        auto t = open();
        for (int i = 0; i < 150; ++i) {
            t->appendBlank();
            t->putString(0, tag + std::to_string(i));
            t->flush();
        }
    };
    std::thread one(appendMany, "a"), two(appendMany, "b");
    one.join();
    two.join();
    auto t = open();
    EXPECT_EQ(t->physicalCount(), 305u);
    std::set<std::string> names;
    for (t->top(); !t->eof(); t->skip())
        if (!t->getString(0).empty())
            names.insert(t->getString(0));
    EXPECT_EQ(names.size(), 300u);
}

}  // namespace
}  // namespace xbase
