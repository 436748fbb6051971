#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/xbase/bulk.h"
#include "platform/xbase/dbf_header.h"
#include "platform/xbase/error.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Bulk : public ::testing::Test {
protected:
    // 40 records: NAME "R<i>", WS_NUM i, a memo on the odd ones; 3, 7, 11, ... deleted.
    void SetUp() override {
        setDeleted(true);
        auto t = Table::create(dir_.file("BULK.DBF"), test::sampleSpec("BULK.DBF"));
        for (int i = 1; i <= 40; ++i) {
            t->appendBlank();
            t->putString(0, "R" + std::to_string(i));
            t->putNumber(1, i);
            if (i % 2)
                t->putMemo(5, "memo of " + std::to_string(i) + std::string(size_t(i) * 10, '.'));
            if (i % 4 == 3)
                t->remove();
        }
    }
    std::unique_ptr<Table> open(OpenOptions o = {}) { return Table::open(dir_.file("BULK.DBF"), o); }
    void expectOriginalContent(Table& t) {
        EXPECT_EQ(t.physicalCount(), 40u);
        t.goTo(39);  // deleted, its memo still there
        EXPECT_EQ(t.getMemo(5), "memo of 39" + std::string(390, '.'));
    }
    // Every record, deleted or not, holds the memo its number was given: the table and the memo file
    // belong together.
    void expectMemosMatchRecords(Table& t) {
        for (uint32_t r = 1; r <= t.physicalCount(); ++r) {
            ASSERT_TRUE(t.goTo(r));
            int n = int(t.getNumber(1));
            EXPECT_EQ(t.getMemo(5),
                      n % 2 ? "memo of " + std::to_string(n) + std::string(size_t(n) * 10, '.') : "")
                << "record " << r;
        }
    }
    test::TestDir dir_;
};

TEST_F(Bulk, AScanWithMemosHandsEveryRecordItsMemosAsReadOneByOne) {
    // Memos around and beyond the size of the read window, written out of record order too.
    {
        auto t = open();
        const size_t window = MemoFile::kReadWindowBytes;
        for (const size_t size : {window - 100, window + 5000, size_t(3), window / 2, 2 * window + 1}) {
            t->appendBlank();
            t->putMemo(5, std::string(size, char('a' + size % 26)));
        }
        t->goTo(2);
        t->putMemo(5, "moved to the end of the file");
        t->flush();
    }
    auto t = open();
    std::vector<std::string> expected;
    for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
        t->goTo(r);
        expected.push_back(t->getMemo(5));
    }
    std::vector<std::string> scanned;
    const int memo[] = {5};
    EXPECT_TRUE(scanWithMemos(
        *t, memo, [&](uint32_t recno, std::span<const char> record, const std::vector<std::string>& memos) {
            EXPECT_EQ(recno, scanned.size() + 1);
            EXPECT_EQ(record[0] == '*', recno <= 40 && recno % 4 == 3) << recno;
            scanned.push_back(memos.at(0));
            return true;
        }));
    ASSERT_EQ(scanned.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(scanned[i] == expected[i]) << "record " << i + 1;
    // Stopping early, and a field that holds no memo.
    int seen = 0;
    EXPECT_FALSE(scanWithMemos(
        *t, memo,
        [&](uint32_t, std::span<const char>, const std::vector<std::string>&) { return ++seen < 3; }));
    EXPECT_EQ(seen, 3);
    const int notMemo[] = {0};
    EXPECT_THROW(
        scanWithMemos(*t, notMemo,
                      [](uint32_t, std::span<const char>, const std::vector<std::string>&) { return true; }),
        ValueError);
}

TEST_F(Bulk, PackKeepsLiveRecordsAndTheirMemos) {
    EXPECT_THROW(pack(*open()), LockError);
    auto t = open({.exclusive = true});
    auto memoBefore = std::filesystem::file_size(t->memoPath());
    std::vector<int> reports;
    BulkResult r = pack(*t, {.progress = [&](int p) { reports.push_back(p); }});
    EXPECT_EQ(r.records, 30u);
    EXPECT_FALSE(r.cancelled);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(t->physicalCount(), 30u);
    std::vector<std::string> names;
    for (t->top(); !t->eof(); t->skip()) {
        int n = int(t->getNumber(1));
        EXPECT_NE(n % 4, 3);
        EXPECT_EQ(t->getString(0), "R" + std::to_string(n));
        EXPECT_EQ(t->getMemo(5),
                  n % 2 ? "memo of " + std::to_string(n) + std::string(size_t(n) * 10, '.') : "");
    }
    EXPECT_LT(std::filesystem::file_size(t->memoPath()), memoBefore);
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().string().find("packing"), std::string::npos) << e.path();
    t->close();
    EXPECT_EQ(open()->physicalCount(), 30u);
}

TEST_F(Bulk, CancelledPackChangesNothing) {
    auto dbf = fileBytes(dir_.path() / "BULK.DBF"), fpt = fileBytes(dir_.path() / "BULK.FPT");
    std::atomic<bool> cancel{true};
    auto t = open({.exclusive = true});
    BulkResult r = pack(*t, {.cancel = &cancel});
    EXPECT_TRUE(r.cancelled);
    expectOriginalContent(*t);
    t->close();
    EXPECT_EQ(fileBytes(dir_.path() / "BULK.DBF"), dbf);
    EXPECT_EQ(fileBytes(dir_.path() / "BULK.FPT"), fpt);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(Bulk, PackOnAFullDiskLosesNothing) {
    auto dbf = fileBytes(dir_.path() / "BULK.DBF");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{600, 600};  // the new files cannot grow past 600 bytes
        setrlimit(RLIMIT_FSIZE, &lim);
        int code = 3;
        try {
            auto t = open({.exclusive = true});
            pack(*t);
            code = 0;
        } catch (const IoError&) {
            code = 1;
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fileBytes(dir_.path() / "BULK.DBF"), dbf);
    auto t = open();
    expectOriginalContent(*t);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// A crash at each point of putting the new files in place: afterwards the table opens either as it was
// or as packed, never as the old table with the new memo file.
TEST_F(Bulk, PackStoppedByACrashLeavesTableAndMemosTogether) {
    const auto dbfPath = dir_.path() / "BULK.DBF", fptPath = dir_.path() / "BULK.FPT";
    const std::string dbf = fileBytes(dbfPath), fpt = fileBytes(fptPath);
    struct Case {
        PackStep crashAt;
        uint32_t records;  // what the table holds when opened after the crash
    };
    for (Case c :
         {Case{PackStep::Written, 40}, Case{PackStep::Committed, 30}, Case{PackStep::MemoReplaced, 30}}) {
        SCOPED_TRACE("crash at step " + std::to_string(int(c.crashAt)));
        for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
            std::filesystem::remove(e.path());
        std::ofstream(dbfPath, std::ios::binary) << dbf;
        std::ofstream(fptPath, std::ios::binary) << fpt;
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setPackStepHook([&](PackStep step) {
                if (step == c.crashAt)
                    _exit(0);  // no clean-up, no unlocking: as a crash leaves things
            });
            try {
                auto t = open({.exclusive = true});
                pack(*t);
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the pack did not reach the step";
        EXPECT_EQ(std::filesystem::exists(dir_.path() / "BULK.DBF.packed"), c.records == 30);

        auto t = open({.readOnly = true});
        EXPECT_EQ(t->physicalCount(), c.records);
        expectMemosMatchRecords(*t);
        t->close();
        EXPECT_FALSE(std::filesystem::exists(dir_.path() / "BULK.DBF.packed"));
        // the table packs normally afterwards, and that pack replaces what the crashed one left
        auto again = open({.exclusive = true});
        EXPECT_EQ(pack(*again).records, 30u);
        expectMemosMatchRecords(*again);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
    }
}

// A new table created where a crashed pack left its files is not replaced by them on open.
TEST_F(Bulk, CreatingOverATableDropsItsUnfinishedPack) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setPackStepHook([](PackStep step) {
            if (step == PackStep::Committed)
                _exit(0);
        });
        try {
            auto t = open({.exclusive = true});
            pack(*t);
        } catch (...) {
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(std::filesystem::exists(dir_.path() / "BULK.DBF.packed"));
    auto t = Table::create(dir_.file("BULK.DBF"), test::sampleSpec("BULK.DBF"), {}, {.overwrite = true});
    t->close();
    auto again = open();
    EXPECT_EQ(again->physicalCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "BULK.DBF.packed"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "BULK.FPT.packing"));
}

// A pack that is still putting its files in place is not mistaken for one stopped by a crash.
TEST_F(Bulk, OpeningDuringAPacksRenamesWaitsForIt) {
    Table::setLockRetry(2, 1);
    bool refused = false;
    setPackStepHook([&](PackStep step) {
        if (step == PackStep::MemoReplaced)
            refused = [&] {
                try {
                    open();
                } catch (const LockError&) {
                    return true;
                }
                return false;
            }();
    });
    auto t = open({.exclusive = true});
    EXPECT_EQ(pack(*t).records, 30u);
    setPackStepHook({});
    Table::setLockRetry(5, 20);
    EXPECT_TRUE(refused);
    expectMemosMatchRecords(*t);
    t->close();
    auto again = open();
    EXPECT_EQ(again->physicalCount(), 30u);
    expectMemosMatchRecords(*again);
}

TEST_F(Bulk, ZapEmptiesTableAndMemos) {
    EXPECT_THROW(zap(*open()), LockError);
    auto t = open();
    ASSERT_TRUE(t->lockFile());
    zap(*t);
    EXPECT_EQ(t->physicalCount(), 0u);
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(std::filesystem::file_size(t->memoPath()), 512u);
    t->appendBlank();
    t->putMemo(5, "after zap");
    t->close();
    auto again = open();
    EXPECT_EQ(again->physicalCount(), 1u);
    EXPECT_EQ(again->getMemo(5), "after zap");
}

TEST_F(Bulk, AppendFromMatchesFieldsByNameWithACondition) {
    TableSpec spec{"DEST.DBF",
                   {{"WS_NUM", 'N', 8, 1}, {"EXTRA", 'C', 5, 0}, {"NAME", 'C', 3, 0}, {"NOTE", 'M', 10, 0}},
                   {}};
    auto dest = Table::create(dir_.file("DEST.DBF"), spec);
    BulkResult r = appendFrom(*dest, dir_.file("bulk.dbf"), ".not. Deleted() .and. WS_NUM > 30");
    EXPECT_EQ(r.records, 7u);  // 31..40 less the deleted 31, 35 and 39
    std::vector<int> nums;
    for (dest->top(); !dest->eof(); dest->skip()) {
        int n = int(dest->getNumber(0));
        nums.push_back(n);
        EXPECT_EQ(dest->getString(0), std::to_string(n) + ".0");
        EXPECT_EQ(dest->getString(1), "");
        EXPECT_EQ(dest->getString(2), "R" + std::to_string(n));  // fits the narrower field
        EXPECT_EQ(dest->getMemo(3),
                  n % 2 ? "memo of " + std::to_string(n) + std::string(size_t(n) * 10, '.') : "");
    }
    EXPECT_EQ(nums, (std::vector<int>{32, 33, 34, 36, 37, 38, 40}));
    EXPECT_THROW(appendFrom(*dest, dir_.file("bulk.dbf"), "NOSUCH > 1"), ExpressionError);
    // A text too wide for its new field is refused, never cut: "R100" has no room in three letters.
    {
        auto src = open();
        src->appendBlank();
        src->putString(0, "R100");
        src->putNumber(1, 100);
    }
    EXPECT_THROW(appendFrom(*dest, dir_.file("bulk.dbf"), "WS_NUM = 100"), ValueError);
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(appendFrom(*dest, dir_.file("bulk.dbf"), "", {.cancel = &cancel}).cancelled);
}

TEST_F(Bulk, CopyToWritesTheSelectedRecords) {
    auto t = open();
    t->setQuery("WS_NUM <= 10");
    BulkResult r = copyTo(*t, dir_.file("copy"));
    EXPECT_EQ(r.records, 8u);
    auto c = Table::open(dir_.file("COPY.DBF"));
    EXPECT_EQ(c->physicalCount(), 8u);
    EXPECT_FALSE(c->header().hasStructuralIndex());
    c->goTo(8);
    EXPECT_EQ(c->getString(0), "R10");
    c->goTo(7);
    EXPECT_EQ(c->getMemo(5), "memo of 9" + std::string(90, '.'));
    EXPECT_THROW(copyTo(*t, dir_.file("bulk.dbf")), ValueError);
    {
        auto inUse = Table::open(dir_.file("COPY.DBF"));
        EXPECT_THROW(copyTo(*t, dir_.file("copy.dbf")), LockError);
        EXPECT_EQ(inUse->physicalCount(), 8u);
    }
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(copyTo(*t, dir_.file("other"), {.cancel = &cancel}).cancelled);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "OTHER.DBF"));
}

void setCodePageMark(const std::filesystem::path& table, char mark) {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(29);
    f.put(mark);
}

// Text keeps its letters between a DOS 437 table and a Windows-1252 one: the bytes change, the
// characters do not. A character Windows-1252 lacks (the shade block) becomes "?" and is counted.
TEST_F(Bulk, TextIsConvertedBetweenCodePages) {
    const std::string dos = dir_.file("DOS.DBF");
    {
        auto t = Table::create(dos, test::sampleSpec("DOS.DBF"));
        t->appendBlank();
        t->putString(0, "Caf\x82 M\x81ller");  // "Café Müller" in 437
        t->putMemo(5, "r\x82sum\x82 \xB0");    // "résumé ░"
    }
    setCodePageMark(dos, kCodePageDos437);
    const std::string name1252 = "Caf\xE9 M\xFCller";
    {
        auto dest = Table::create(dir_.file("WIN.DBF"), test::sampleSpec("WIN.DBF"));
        BulkResult r = appendFrom(*dest, dos);
        EXPECT_EQ(r.unconvertible, 1u);
        dest->goTo(1);
        EXPECT_EQ(dest->getString(0), name1252);
        EXPECT_EQ(dest->getMemo(5), "r\xE9sum\xE9 ?");
    }
    {
        auto src = Table::open(dos);
        BulkResult r = copyTo(*src, dir_.file("COPIED.DBF"));
        EXPECT_EQ(r.unconvertible, 1u);
        auto c = Table::open(dir_.file("COPIED.DBF"));
        EXPECT_EQ(c->header().codePage, kCodePageWindows1252);
        c->goTo(1);
        EXPECT_EQ(c->getString(0), name1252);
    }
    {
        // and back into a DOS table
        auto dest = Table::create(dir_.file("DOS2.DBF"), test::sampleSpec("DOS2.DBF"));
        dest.reset();
        setCodePageMark(dir_.path() / "DOS2.DBF", kCodePageDos437);
        dest = Table::open(dir_.file("DOS2.DBF"), {.exclusive = true});
        BulkResult r = importFrom(*dest, dir_.file("WIN.DBF"), "", {});
        EXPECT_EQ(r.unconvertible, 0u);
        dest->goTo(1);
        EXPECT_EQ(dest->getString(0), "Caf\x82 M\x81ller");
    }
}

// An import is one step: whatever stops it, the table is byte for byte what it was.
TEST_F(Bulk, ImportThatFailsLeavesTheTableAsItWas) {
    const auto dbfPath = dir_.path() / "BULK.DBF", fptPath = dir_.path() / "BULK.FPT";
    const std::string dbf = fileBytes(dbfPath), fpt = fileBytes(fptPath);
    // A source of 3000 records (more than one write batch) whose last record is too wide.
    const TableSpec wide{"WIDE.DBF", {{"NAME", 'C', 30, 0}, {"PRICE", 'N', 12, 4}, {"FT", 'C', 1, 0}}, {}};
    {
        auto src = Table::create(dir_.file("WIDE.DBF"), wide);
        for (int i = 1; i <= 3000; ++i) {
            src->appendBlank();
            src->putString(0, i == 3000 ? std::string(25, 'x') : "S" + std::to_string(i));
        }
        auto prices = Table::create(dir_.file("PRICES.DBF"), wide);
        prices->appendBlank();
        prices->putNumber(1, 1.2345);  // PRICE keeps two decimals only
        auto types = Table::create(dir_.file("TYPES.DBF"), wide);
        types->appendBlank();
        types->putString(2, "Y");  // FT is a logical field in the table
        auto other = Table::create(dir_.file("OTHER.DBF"), {"OTHER.DBF", {{"ZZZ", 'C', 3, 0}}, {}});
        other->appendBlank();
        auto good = Table::create(dir_.file("GOOD.DBF"), wide);
        good->appendBlank();
        good->putString(0, "fits");
    }
    // A source whose memo file is gone.
    std::filesystem::copy_file(dbfPath, dir_.path() / "NOMEMO.DBF");
    struct Case {
        const char* what;
        std::string source;
        bool emptyFirst;
        std::function<void()> arrange;
    };
    std::atomic<bool> cancel{false};
    const std::vector<Case> cases = {
        {"a text too wide in the last record", dir_.file("WIDE.DBF"), true, nullptr},
        {"a number that would lose decimals", dir_.file("PRICES.DBF"), false, nullptr},
        {"a value of another type", dir_.file("TYPES.DBF"), true, nullptr},
        {"no field in common", dir_.file("OTHER.DBF"), true, nullptr},
        {"an unreadable memo file", dir_.file("NOMEMO.DBF"), true, nullptr},
        {"a missing source", dir_.file("NOSUCH.DBF"), true, nullptr},
        {"a crash before the commit", dir_.file("GOOD.DBF"), true,
         [] {
             setPackStepHook([](PackStep s) {
                 if (s == PackStep::Written)
                     throw IoError("BULK.DBF", "crash", EIO);
             });
         }},
        {"a cancel", dir_.file("WIDE.DBF"), true, [&] { cancel = true; }},
    };
    std::filesystem::remove(dir_.path() / "NOMEMO.FPT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cancel = false;
        if (c.arrange)
            c.arrange();
        {
            auto t = open({.exclusive = true});
            try {
                BulkResult r =
                    importFrom(*t, c.source, "", {.emptyFirst = c.emptyFirst}, {.cancel = &cancel});
                EXPECT_TRUE(r.cancelled);
            } catch (const Error&) {
            }
        }
        setPackStepHook({});
        EXPECT_EQ(fileBytes(dbfPath), dbf);
        EXPECT_EQ(fileBytes(fptPath), fpt);
        EXPECT_FALSE(std::filesystem::exists(packingName(dbfPath)));
        EXPECT_FALSE(std::filesystem::exists(packingName(fptPath)));
    }
}

TEST_F(Bulk, ImportAddsTheSourceAndMarksEmptiedRecordsDeleted) {
    copyTo(*open(), dir_.file("SRC.DBF"));  // the live records
    {
        auto t = open({.exclusive = true});
        BulkResult r = importFrom(*t, dir_.file("SRC.DBF"), "WS_NUM > 36", {});
        EXPECT_EQ(r.records, 3u);  // 37, 38, 40; 39 is deleted
        EXPECT_EQ(t->physicalCount(), 43u);
        t->goTo(43);
        EXPECT_EQ(t->getString(0), "R40");
        t->goTo(41);
        EXPECT_EQ(t->getMemo(5), "memo of 37" + std::string(370, '.'));
    }
    EXPECT_THROW(importFrom(*open(), dir_.file("SRC.DBF"), "", {}), LockError);  // shared: refused
    auto t = open({.exclusive = true});
    importFrom(*t, dir_.file("SRC.DBF"), "WS_NUM = 1", {.emptyFirst = true});
    setDeleted(false);
    EXPECT_EQ(t->physicalCount(), 44u);
    for (uint32_t r = 1; r <= 43; ++r) {
        t->goTo(r);
        EXPECT_TRUE(t->isDeleted()) << r;
    }
    t->goTo(44);
    EXPECT_FALSE(t->isDeleted());
    EXPECT_EQ(t->getString(0), "R1");
    expectMemosMatchRecords(*t);
}

}  // namespace
}  // namespace xbase
