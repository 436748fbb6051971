// Bulk operations of an indexed table with memos killed part-way, the way a crashed or killed program
// leaves them: the next read-write open brings the table, its memo file and its index together again,
// and a read-only open before it says what was stopped instead of reading keys of other records.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tools/table_check.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

// NOTES: LOGIN C(10), NUM N(8), NOTE C(120), TEXT M; tags on UPPER(LOGIN), NUM descending, NOTE (long
// keys: many pages) and NUM for the later numbers only.
const TableSpec kNotes{
    "NOTES.DBF",
    {{"LOGIN", 'C', 10, 0}, {"NUM", 'N', 8, 0}, {"NOTE", 'C', 120, 0}, {"TEXT", 'M', 10, 0}},
    {{"LOGIN", "UPPER(LOGIN)", "", false, false},
     {"NUM", "NUM", "", true, false},
     {"NOTE", "NOTE", "", false, false},
     {"LATER", "NUM", "NUM > 100500", false, false}}};

std::string memoOf(int num) {
    return num % 5 == 0 ? "note " + std::to_string(num) : std::string();
}

struct Row {
    std::string bytes;
    std::string memo;
    double num = 0;
};

class CdxCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        CdxIndexSet::registerFactory();
        setDeleted(true);
        setExact(true);
        dir_ = fs::temp_directory_path() / ("vk_crash_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        setPackStepHook({});
        setMarkStepHook({});
        fs::remove_all(dir_);
    }

    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    static CdxIndexSet& indexOf(Table& t) {
        auto* set = dynamic_cast<CdxIndexSet*>(t.indexSet());
        if (!set)
            throw std::runtime_error("table has no index set");
        return *set;
    }

    // A table of kNotes' shape holding `count` records numbered from `first`, every seventh deleted.
    void makeNotes(const std::string& name, int first, int count, bool indexed) {
        TableSpec spec = kNotes;
        spec.fileName = name;
        if (!indexed)
            spec.tags.clear();
        auto t = CdxIndexSet::createTable(file(name), spec, OpenOptions{.exclusive = true});
        for (int i = first; i < first + count; ++i) {
            t->appendBlank();
            t->putString(0, "u" + std::to_string(i % 9973));
            t->putNumber(1, i);
            std::string note;
            for (uint32_t h = uint32_t(i) * 2654435761u; note.size() < 110; h = h * 69069u + 1)
                note += std::to_string(h);
            t->putString(2, note);
            t->putMemo(3, memoOf(i));
            t->flush();
            if (i % 7 == 3)
                t->remove();
        }
    }

    std::vector<Row> rowsOf(const std::string& name) {
        auto t = Table::open(file(name), OpenOptions{.readOnly = true});
        std::vector<Row> rows;
        for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
            t->goTo(r);
            // the memo's block may move (an import stores the memos anew), its text may not
            std::string bytes(t->recordBytes().begin(), t->recordBytes().end());
            const FieldDescriptor& memo = t->fields()[3];
            bytes.replace(memo.offset, memo.width, memo.width, '.');
            rows.push_back({bytes, t->getMemo(3), t->getNumber(1)});
        }
        return rows;
    }

    // Runs `work` in a child process that is expected to kill itself part-way (SIGKILL: no unwinding,
    // no closing, locks dropped by the kernel).
    static void killedChild(const std::function<void()>& work) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                work();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the child did not get to the point of its kill (exit " << WEXITSTATUS(status) << ")";
    }

    // Before the repair: a read-only open either finds nothing to mend or names what was stopped.
    void expectReadOnlyOpenNamesTheState(const std::string& name, const std::string& operation) {
        try {
            auto t = Table::open(file(name), OpenOptions{.readOnly = true});
            if (t->indexSet()) {
                EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
            }
        } catch (const IndexError& e) {
            EXPECT_NE(e.problem().find(operation + " was stopped"), std::string::npos) << e.what();
            EXPECT_NE(e.problem().find("reindexing"), std::string::npos) << e.what();
        }
    }

    // After a read-write open: the records that were there are unchanged, every tag holds one key per
    // record, the table's own files check out, no mark is left, and the table takes a new record.
    void expectMendedByTheNextOpen(const std::string& name, const std::vector<Row>& before, uint32_t atLeast,
                                   uint32_t atMost) {
        Table::open(file(name))->close();
        EXPECT_FALSE(fs::exists(dir_ / (name + ".reindex")));
        {
            auto t = Table::open(file(name), OpenOptions{.readOnly = true});
            const uint32_t count = t->physicalCount();
            EXPECT_GE(count, atLeast);
            EXPECT_LE(count, atMost);
            vkdb::TableFileCheck files(*t);
            files.readRecords();
            EXPECT_EQ(files.finish(), std::vector<std::string>{});
            CdxIndexSet& set = indexOf(*t);
            EXPECT_EQ(set.check(), std::vector<std::string>{});
            EXPECT_EQ(set.keyCount("LOGIN", false), count);
            EXPECT_EQ(set.keyCount("NUM", false), count);
            EXPECT_EQ(set.keyCount("NOTE", false), count);
            const std::vector<Row> after = rowsOf(name);
            ASSERT_GE(after.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                ASSERT_EQ(after[i].bytes, before[i].bytes) << "record " << i + 1;
                ASSERT_EQ(after[i].memo, before[i].memo) << "record " << i + 1;
            }
            for (size_t i = before.size(); i < after.size(); ++i)  // whatever was appended came whole
                ASSERT_EQ(after[i].memo, memoOf(int(after[i].num))) << "record " << i + 1;
        }
        auto t = Table::open(file(name));
        t->appendBlank();
        t->putString(0, "newcomer");
        t->putNumber(1, 7777777);
        t->putMemo(3, "late");
        t->flush();
        const uint32_t r = t->recno();
        t->close();
        t = Table::open(file(name), OpenOptions{.readOnly = true});
        EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
        EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("NEWCOMER")), r);
        t->goTo(r);
        EXPECT_EQ(t->getMemo(3), "late");
    }

    fs::path dir_;
};

// appendFrom killed at points along the way, into a table opened exclusively (appends gathered and
// written in pieces, keys held back) and into one opened shared (each piece written with its keys).
TEST_F(CdxCrashTest, AnAppendFromKilledAtAnyPointIsMendedByTheNextOpen) {
    makeNotes("FROM.DBF", 100000, 20000, false);
    makeNotes("SEED.DBF", 1, 1000, true);
    struct Case {
        bool exclusive;
        int killAtPercent;  // -1: at the step instead
        MarkStep killAtStep = MarkStep::Marked;
        int stepCount = 1;  // the step's nth arrival
    };
    for (Case c : {Case{true, 0}, Case{true, 20}, Case{true, 45}, Case{true, 70}, Case{true, 95},
                   Case{true, 100}, Case{true, -1, MarkStep::Marked}, Case{true, -1, MarkStep::Written},
                   Case{false, 0}, Case{false, 50}, Case{false, 100}, Case{false, -1, MarkStep::Appended, 1},
                   Case{false, -1, MarkStep::Appended, 5}, Case{false, -1, MarkStep::Written}}) {
        SCOPED_TRACE(std::string(c.exclusive ? "exclusive" : "shared") + ", killed at " +
                     (c.killAtPercent >= 0 ? std::to_string(c.killAtPercent) + "%"
                                           : "step " + std::to_string(int(c.killAtStep)) + " #" +
                                                 std::to_string(c.stepCount)));
        fs::copy_file(dir_ / "SEED.DBF", dir_ / "NOTES.DBF", fs::copy_options::overwrite_existing);
        fs::copy_file(dir_ / "SEED.FPT", dir_ / "NOTES.FPT", fs::copy_options::overwrite_existing);
        fs::copy_file(dir_ / "SEED.CDX", dir_ / "NOTES.CDX", fs::copy_options::overwrite_existing);
        const std::vector<Row> before = rowsOf("NOTES.DBF");
        killedChild([&] {
            int arrivals = 0;
            setMarkStepHook([&](MarkStep step) {
                if (c.killAtPercent < 0 && step == c.killAtStep && ++arrivals == c.stepCount)
                    ::kill(::getpid(), SIGKILL);
            });
            auto t = Table::open(file("NOTES.DBF"), OpenOptions{.exclusive = c.exclusive});
            BulkControl control;
            control.progress = [&](int percent) {
                if (c.killAtPercent >= 0 && percent >= c.killAtPercent)
                    ::kill(::getpid(), SIGKILL);
            };
            appendFrom(*t, file("FROM.DBF"), "", control);
        });
        expectReadOnlyOpenNamesTheState("NOTES.DBF", "an append from another table");
        expectMendedByTheNextOpen("NOTES.DBF", before, 1000, 1000 + 20000);
    }
}

// A zap killed at each of its steps: the keys of the records it removed do not outlive them, and the
// memo file is emptied with the table.
TEST_F(CdxCrashTest, AZapKilledAtAnyPointIsFinishedByTheNextOpen) {
    makeNotes("SEED.DBF", 1, 3000, true);
    for (bool exclusive : {true, false}) {
        for (MarkStep step : {MarkStep::Marked, MarkStep::Emptied, MarkStep::Written}) {
            SCOPED_TRACE(std::string(exclusive ? "exclusive" : "under the file lock") + ", killed at step " +
                         std::to_string(int(step)));
            fs::copy_file(dir_ / "SEED.DBF", dir_ / "NOTES.DBF", fs::copy_options::overwrite_existing);
            fs::copy_file(dir_ / "SEED.FPT", dir_ / "NOTES.FPT", fs::copy_options::overwrite_existing);
            fs::copy_file(dir_ / "SEED.CDX", dir_ / "NOTES.CDX", fs::copy_options::overwrite_existing);
            killedChild([&] {
                setMarkStepHook([&](MarkStep reached) {
                    if (reached == step)
                        ::kill(::getpid(), SIGKILL);
                });
                auto t = Table::open(file("NOTES.DBF"), OpenOptions{.exclusive = exclusive});
                if (!exclusive && !t->lockFile())
                    return;
                zap(*t);
            });
            expectReadOnlyOpenNamesTheState("NOTES.DBF", "a zap");
            expectMendedByTheNextOpen("NOTES.DBF", {}, 0, 0);
            EXPECT_LE(fs::file_size(dir_ / "NOTES.FPT"), 1024u);
        }
    }
}

// The repair does not trust the index a crash left: a zap stopped while its tags were half cleared
// (here every other leaf of the tags overwritten with nonsense) is finished all the same.
TEST_F(CdxCrashTest, TheRepairRebuildsATornIndexFromTheRecords) {
    makeNotes("NOTES.DBF", 1, 3000, true);
    {
        std::ifstream in(dir_ / "NOTES.CDX", std::ios::binary);
        std::string cdx((std::istreambuf_iterator<char>(in)), {});
        in.close();
        int leaves = 0;
        for (size_t at = 2048; at + 512 <= cdx.size(); at += 512)  // past the header and the tag list
            if ((cdx[at] == 2 || cdx[at] == 3) && cdx[at + 1] == 0 && leaves++ % 2 == 0)
                cdx.replace(at, 512, 512, '\x7f');
        ASSERT_GT(leaves, 20);
        std::ofstream(dir_ / "NOTES.CDX", std::ios::binary) << cdx;
    }
    std::ofstream(dir_ / "NOTES.DBF.reindex") << "zap";
    expectReadOnlyOpenNamesTheState("NOTES.DBF", "a zap");
    expectMendedByTheNextOpen("NOTES.DBF", {}, 0, 0);
}

// An import killed after its commit: the message names the import, and the next open finishes it.
TEST_F(CdxCrashTest, AnImportStoppedAfterItsCommitIsNamedAndFinished) {
    makeNotes("FROM.DBF", 100000, 500, false);
    makeNotes("NOTES.DBF", 1, 300, true);
    const std::vector<Row> before = rowsOf("NOTES.DBF");
    killedChild([&] {
        setPackStepHook([](PackStep step) {
            if (step == PackStep::TableReplaced)
                ::kill(::getpid(), SIGKILL);
        });
        auto t = Table::open(file("NOTES.DBF"), OpenOptions{.exclusive = true});
        importFrom(*t, file("FROM.DBF"), "", {});
    });
    try {
        Table::open(file("NOTES.DBF"), OpenOptions{.readOnly = true});
        ADD_FAILURE() << "a read-only open used the index of the records before the import";
    } catch (const IndexError& e) {
        EXPECT_NE(e.problem().find("an import was stopped"), std::string::npos) << e.what();
    }
    expectMendedByTheNextOpen("NOTES.DBF", before, 300 + 500 - 71, 300 + 500 - 71);
}

// A pack or an import killed before its commit changed nothing: it leaves no mark asking for a
// rebuild, and its half-written files go at the next exclusive open.
TEST_F(CdxCrashTest, APackOrImportKilledBeforeItsCommitLeavesNothingBehind) {
    makeNotes("FROM.DBF", 100000, 500, false);
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "pack");
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("NOTES", 0) == 0)
                fs::remove(e.path());
        makeNotes("NOTES.DBF", 1, 300, true);
        const std::vector<Row> before = rowsOf("NOTES.DBF");
        killedChild([&] {
            setPackStepHook([](PackStep step) {
                if (step == PackStep::Written)
                    ::kill(::getpid(), SIGKILL);
            });
            auto t = Table::open(file("NOTES.DBF"), OpenOptions{.exclusive = true});
            if (import)
                importFrom(*t, file("FROM.DBF"), "", {});
            else
                pack(*t);
        });
        EXPECT_FALSE(fs::exists(dir_ / "NOTES.DBF.reindex"));
        {
            auto t = Table::open(file("NOTES.DBF"), OpenOptions{.readOnly = true});
            EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
        }
        Table::open(file("NOTES.DBF"), OpenOptions{.exclusive = true})->close();
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("NOTES", 0) == 0)
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"NOTES.CDX", "NOTES.DBF", "NOTES.FPT"}));
        expectMendedByTheNextOpen("NOTES.DBF", before, 300, 300);
    }
}

}  // namespace
