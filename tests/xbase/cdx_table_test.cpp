// The index set through real tables: the independent engine's tables read in each tag's order, tags
// kept current through several cursors, seeks through the key expression, ranges, a missing or a
// damaged index, pack and zap.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "tests/xbase/foreign_fixture.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

class CdxTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        CdxIndexSet::registerFactory();
        setDeleted(true);
        setExact(true);
        dir_ = fs::temp_directory_path() / ("vk_cdxt_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static CdxIndexSet& indexOf(Table& t) {
        auto* set = dynamic_cast<CdxIndexSet*>(t.indexSet());
        if (!set)
            throw std::runtime_error("table has no index set");
        return *set;
    }

    static std::vector<uint32_t> forwards(Table& t) {
        std::vector<uint32_t> out;
        for (t.top(); !t.eof(); t.skip())
            out.push_back(t.recno());
        return out;
    }
    static std::vector<uint32_t> backwards(Table& t) {
        std::vector<uint32_t> out;
        t.bottom();
        while (!t.eof() && !t.bof()) {
            out.push_back(t.recno());
            t.skip(-1);
        }
        std::reverse(out.begin(), out.end());
        return out;
    }

    // USERS: LOGIN C(10), WS_NUM N(6), DUE D, FT L; tags on UPPER(LOGIN), WS_NUM, DUE descending, and
    // OPEN (WS_NUM for FT).
    std::unique_ptr<Table> makeUsers() {
        TableSpec spec{"USERS.DBF",
                       {{"LOGIN", 'C', 10, 0}, {"WS_NUM", 'N', 6, 0}, {"DUE", 'D', 8, 0}, {"FT", 'L', 1, 0}},
                       {{"LOGIN", "UPPER(LOGIN)", "", false, false}}};
        auto t = CdxIndexSet::createTable((dir_ / "USERS.DBF").string(), spec);
        struct Row {
            const char* login;
            double ws;
            int day;
            bool ft;
        };
        const Row rows[] = {{"admin", 12, 3, true}, {"bob", 999999, 1, false}, {"Mary", 5, 0, true},
                            {"ANN", 100, 2, false}, {"Bob", 7, 2, true},       {"zed", -3, 5, false}};
        for (const auto& r : rows) {
            t->appendBlank();
            t->putString(0, r.login);
            t->putNumber(1, r.ws);
            if (r.day)
                t->putDate(2, *Date::fromYmd(2001, 1, r.day));
            t->putLogical(3, r.ft);
            t->flush();
        }
        std::vector<TagSpec> tags = {{"LOGIN", "UPPER(LOGIN)", "", false, false},
                                     {"WS_NUM", "WS_NUM", "", false, false},
                                     {"Due", "DUE", "", true, false},
                                     {"OPEN", "WS_NUM", "FT", false, false}};
        std::vector<int> percents;
        BulkControl control;
        control.progress = [&](int p) { percents.push_back(p); };
        EXPECT_TRUE(CdxIndexSet::createIndex(*t, tags, control));
        EXPECT_EQ(percents.empty() ? -1 : percents.back(), 100);
        return t;
    }

    // Appends users u0000.. (or the same logins counting down), one flush each as a user adds them.
    static void appendLogins(Table& t, int count, bool descending = false) {
        for (int i = 0; i < count; ++i) {
            t.appendBlank();
            char login[8];
            std::snprintf(login, sizeof login, "u%04d", descending ? count - 1 - i : i);
            t.putString(0, login);
            t.flush();
        }
    }

    // Runs `change` on USERS.DBF opened by a second process; true when it finished without an error.
    bool changedByAnotherProcess(const std::function<void(Table&)>& change,
                                 const std::string& table = "USERS.DBF") {
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            int status = 0;
            try {
                auto other = Table::open((dir_ / table).string());
                change(*other);
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(CdxTableTest, ForeignTableNavigatesInEveryTagsOrderBothWays) {
    const auto fixture = foreignFixtureDir();
    if (fixture.empty())
        GTEST_SKIP() << "foreign fixture not found";
    for (const char* f : {"pub1.dbf", "pub1.cdx", "pub1.fpt"})
        fs::copy_file(fixture / f, dir_ / f);
    auto expected = readExpectedTagOrders(fixture / "pub1.expect");
    auto t = Table::open((dir_ / "pub1").string(), OpenOptions{.readOnly = true});
    CdxIndexSet& set = indexOf(*t);
    EXPECT_TRUE(set.check().empty());
    for (const auto& [name, order] : expected) {
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(uint8_t(c)));
        set.setOrder(lower);  // tag names in any case
        EXPECT_EQ(forwards(*t), order) << name;
        EXPECT_EQ(backwards(*t), order) << name;
    }
    // Seeks through the tag's expression, the first visible record in tag order.
    auto firstOf = [&](const std::string& tag, const std::function<bool()>& match) -> uint32_t {
        set.setOrder(tag);
        for (t->top(); !t->eof(); t->skip())
            if (match())
                return t->recno();
        return 0;
    };
    int name = t->requireField("NAME"), ws = t->requireField("WS_NUM");
    uint32_t smith = firstOf("NAME", [&] { return cdx::upperAscii(t->getString(name)) == "SMITH"; });
    ASSERT_NE(smith, 0u);
    EXPECT_EQ(set.seek("name", Value::string("smith")), smith);
    EXPECT_EQ(set.seek("WS_NUM", Value::number(999999)),
              firstOf("WS_NUM", [&] { return t->getNumber(ws) == 999999; }));
    EXPECT_EQ(set.seek("WS_NUM", Value::string("999999")),
              expected["WS_NUM"][expected["WS_NUM"].size() - 28]);
    EXPECT_EQ(set.seek("WS_NUM", Value::number(1000000)), 0u);
    EXPECT_EQ(set.keyCount("WS_NUM"), expected["WS_NUM"].size());
    EXPECT_EQ(set.keyCount("WS_NUM", false), 3000u);
}

TEST_F(CdxTableTest, SeeksUseTheKeyExpressionAndSkipDeletedRecords) {
    auto t = makeUsers();
    CdxIndexSet& set = indexOf(*t);
    EXPECT_EQ(set.seek("login", Value::string("bob")), 2u);      // UPPER(LOGIN): "bob" finds "BOB"
    EXPECT_EQ(set.seek("LOGIN", Value::string("A")), 0u);        // never "ADMIN" ...
    EXPECT_EQ(set.seek("LOGIN", Value::string("A"), true), 1u);  // ... unless the nearest is asked for
    EXPECT_EQ(set.seek("LOGIN", Value::string("ZZ"), true), 0u);
    set.setOrder("WS_NUM");
    EXPECT_EQ(forwards(*t), (std::vector<uint32_t>{6, 3, 5, 1, 4, 2}));  // 999999 after every other
    set.setOrder("due");  // descending; equal keys in reverse record order, the empty date last
    EXPECT_EQ(forwards(*t), (std::vector<uint32_t>{6, 1, 5, 4, 2, 3}));
    EXPECT_EQ(set.seek("DUE", Value::date(*Date::fromYmd(2001, 1, 2))), 5u);
    EXPECT_EQ(set.seek("DUE", Value::string("20010104"), true), 1u);  // nearest in descending order
    set.setOrder("OPEN");
    EXPECT_EQ(forwards(*t), (std::vector<uint32_t>{3, 5, 1}));

    // Deleted records keep their keys but are skipped.
    t->goTo(2);
    t->remove();
    EXPECT_EQ(set.seek("LOGIN", Value::string("BOB")), 5u);
    t->goTo(5);
    t->remove();
    EXPECT_EQ(set.seek("LOGIN", Value::string("BOB")), 0u);
    EXPECT_EQ(set.keyCount("LOGIN"), 4u);
    EXPECT_EQ(set.keyCount("LOGIN", false), 6u);
    t->goTo(2);
    t->recall();
    EXPECT_EQ(set.seek("LOGIN", Value::string("BOB")), 2u);
    EXPECT_TRUE(set.check().empty());
    EXPECT_THROW(set.setOrder("NOPE"), IndexError);
}

TEST_F(CdxTableTest, EveryCursorKeepsEveryTagCurrent) {
    auto a = makeUsers();
    auto b = Table::open((dir_ / "users.dbf").string());
    CdxIndexSet& sa = indexOf(*a);
    CdxIndexSet& sb = indexOf(*b);
    EXPECT_EQ(sb.tagNames(), sa.tagNames());
    sb.setOrder("LOGIN");
    EXPECT_EQ(forwards(*b).size(), 6u);  // fills b's page cache

    // Appends and changes through a; b sees them at once, in order.
    for (int i = 0; i < 400; ++i) {
        a->appendBlank();
        char login[16];
        std::snprintf(login, sizeof login, "u%03d", (i * 37) % 400);
        a->putString(0, login);
        a->putNumber(1, i);
        a->putLogical(3, i % 3 == 0);
        a->flush();
    }
    a->goTo(3);
    a->putString(0, "aaron");  // moves in LOGIN
    a->putLogical(3, false);   // leaves OPEN
    a->flush();
    EXPECT_EQ(sb.seek("LOGIN", Value::string("AARON")), 3u);
    EXPECT_EQ(sb.seek("LOGIN", Value::string("MARY")), 0u);
    auto order = forwards(*b);
    ASSERT_EQ(order.size(), 406u);
    EXPECT_EQ(order.front(), 3u);
    // b changes a record; a's seeks follow.
    b->goTo(10);
    b->putString(0, "ZZTOP");
    b->flush();
    EXPECT_EQ(sa.seek("LOGIN", Value::string("zztop")), 10u);
    EXPECT_TRUE(sa.check().empty());
    EXPECT_TRUE(sb.check().empty());

    // Ranges for master/detail lists: keys from "U100" to "U199" (record 10, once "u111", was renamed).
    sb.setOrder("LOGIN");
    sb.setRange(Value::string("u100"), Value::string("u199"));
    auto ranged = forwards(*b);
    EXPECT_EQ(ranged.size(), 99u);
    EXPECT_EQ(backwards(*b), ranged);
    EXPECT_EQ(sb.keyCount("LOGIN"), 99u);
    sb.clearRange();
    EXPECT_EQ(forwards(*b).size(), 406u);
}

TEST_F(CdxTableTest, MissingOrDamagedIndexAndRebuilds) {
    auto t = makeUsers();
    const fs::path cdx = t->indexPath();
    t->close();
    t.reset();

    // Missing: the table opens without tags; reindex from the dictionary's tags writes a new one.
    fs::remove(cdx);
    t = Table::open((dir_ / "USERS").string(), OpenOptions{.exclusive = true});
    EXPECT_EQ(t->indexSet(), nullptr);
    EXPECT_TRUE(CdxIndexSet::createIndex(*t, {{"LOGIN", "UPPER(LOGIN)", "", false, false}}));
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("mary")), 3u);
    std::vector<TagSpec> specs = {{"LOGIN", "UPPER(LOGIN)", "", false, false},
                                  {"WS_NUM", "WS_NUM", "", false, false}};
    EXPECT_TRUE(CdxIndexSet::createIndex(*t, specs));
    t.reset();

    // A damaged tree: opening works, check names the tag, reading it gives an error naming file and tag.
    {
        std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
        auto tags = CdxIndexSet::readTagSpecs(cdx);
        ASSERT_EQ(tags.size(), 2u);
        auto index = cdx::CdxIndex::open(cdx.string(), true);
        uint32_t rootPage;
        {
            cdx::CdxFile::Session s(index->file(), false);
            rootPage = index->tag("WS_NUM")->root();
        }
        f.seekp(rootPage + 8);
        const char loop[4] = {char(rootPage & 0xFF), char((rootPage >> 8) & 0xFF), 0,
                              0};  // right sibling: itself
        f.write(loop, 4);
        f.seekp(rootPage + 2);
        f.write("\xFF\x01", 2);  // and a key count no leaf can hold
    }
    t = Table::open((dir_ / "USERS").string(), OpenOptions{.exclusive = true});
    auto problems = indexOf(*t).check();
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("WS_NUM"), std::string::npos) << problems[0];
    try {
        indexOf(*t).seek("WS_NUM", Value::number(5));
        ADD_FAILURE() << "no error";
    } catch (const IndexError& e) {
        EXPECT_EQ(e.tag(), "WS_NUM");
        EXPECT_NE(std::string(e.what()).find(cdx.filename().string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(CdxIndexSet::reindex(*t));
    EXPECT_TRUE(indexOf(*t).check().empty());
    EXPECT_EQ(indexOf(*t).seek("WS_NUM", Value::number(5)), 3u);

    // A cancelled rebuild leaves the index as it was.
    std::atomic<bool> stop{true};
    BulkControl cancel;
    cancel.cancel = &stop;
    EXPECT_FALSE(CdxIndexSet::createIndex(*t, {{"OTHER", "WS_NUM", "", false, false}}, cancel));
    EXPECT_EQ(indexOf(*t).tagNames(), (std::vector<std::string>{"LOGIN", "WS_NUM"}));
    EXPECT_FALSE(fs::exists(cdx.string() + ".new"));

    // Pack and zap rebuild every tag.
    t->goTo(1);
    t->remove();
    pack(*t);
    EXPECT_TRUE(indexOf(*t).check().empty());
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("ZED")), 5u);
    zap(*t);
    EXPECT_TRUE(indexOf(*t).check().empty());
    EXPECT_EQ(indexOf(*t).keyCount("LOGIN", false), 0u);
    t->appendBlank();
    t->putString(0, "new");
    t->flush();
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("NEW")), 1u);
}

// An index build names each tag as it starts; a pack cancelled once the packed records are in place
// still rebuilds the index, which would otherwise point at the old record numbers.
TEST_F(CdxTableTest, BuildStagesAndAPackCancelledLateKeepsItsIndex) {
    auto t = makeUsers();
    std::vector<std::pair<int, int>> stages;
    BulkControl staged;
    staged.stage = [&](int stage, int stages_) { stages.emplace_back(stage, stages_); };
    EXPECT_TRUE(CdxIndexSet::reindex(*t, staged));
    EXPECT_EQ(stages, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    t.reset();

    t = Table::open((dir_ / "USERS").string(), OpenOptions{.exclusive = true});
    t->goTo(1);
    t->remove();
    std::atomic<bool> stop{false};
    BulkControl late;
    late.cancel = &stop;
    late.progress = [&](int percent) {
        if (percent == 100)
            stop = true;  // the records are written; the index rebuild comes next
    };
    stages.clear();
    late.stage = staged.stage;
    const BulkResult result = pack(*t, late);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.records, 5u);
    EXPECT_TRUE(stages.empty());  // the rebuild belongs to the pack, not a stage of the caller's
    EXPECT_TRUE(indexOf(*t).check().empty());
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("ZED")), 5u);
}

// Another process's changes reach this process's tags through the index lock and change counter.
TEST_F(CdxTableTest, AnotherProcessesChangesAreSeen) {
    auto t = makeUsers();
    CdxIndexSet& set = indexOf(*t);
    set.setOrder("LOGIN");
    ASSERT_EQ(forwards(*t).size(), 6u);  // pages cached here
    ASSERT_TRUE(changedByAnotherProcess([](Table& other) {
        for (int i = 0; i < 300; ++i) {
            other.appendBlank();
            other.putString(0, "p" + std::to_string(i));
            other.flush();
        }
        other.goTo(1);
        other.putString(0, "root");
        other.flush();
    }));
    EXPECT_EQ(set.seek("LOGIN", Value::string("p299")), 306u);
    EXPECT_EQ(set.seek("LOGIN", Value::string("ROOT")), 1u);
    EXPECT_EQ(set.seek("LOGIN", Value::string("ADMIN")), 0u);
    EXPECT_EQ(forwards(*t).size(), 306u);
    EXPECT_TRUE(set.check().empty());
}

// A walk in tag order takes the index lock once per batch of steps, not at every step. What it read
// ahead is dropped by a refresh: another process's change made in the middle of a walk shows from the
// refresh on, and the walk goes on in key order from where it stood.
TEST_F(CdxTableTest, AWalkLocksTheIndexOncePerBatchAndARefreshShowsAnotherProcessesChange) {
    auto t = makeUsers();
    appendLogins(*t, 1000);
    CdxIndexSet& set = indexOf(*t);
    set.setOrder("LOGIN");
    const uint64_t before = set.index().file().locksTaken;
    ASSERT_EQ(forwards(*t).size(), 1006u);
    EXPECT_LT(set.index().file().locksTaken - before, 50u);
    EXPECT_EQ(backwards(*t).size(), 1006u);

    ASSERT_NE(set.seek("LOGIN", Value::string("U0100")), 0u);
    t->goTo(set.seek("LOGIN", Value::string("U0100")));
    for (int i = 0; i < 3; ++i)
        t->skip();  // u0103, with more read ahead
    ASSERT_EQ(t->getString(0), "u0103");
    ASSERT_TRUE(changedByAnotherProcess([](Table& other) {
        other.goTo(6 + 105 + 1);  // u0105 goes to the end, u0106 goes
        other.putString(0, "zz-moved");
        other.flush();
        other.goTo(6 + 106 + 1);
        other.remove();
        other.flush();
    }));
    t->refresh();
    std::vector<std::string> rest;
    for (t->skip(); !t->eof(); t->skip())
        rest.push_back(t->getString(0));
    ASSERT_GE(rest.size(), 3u);
    EXPECT_EQ(rest[0], "u0104");
    EXPECT_EQ(rest[1], "u0107");
    EXPECT_EQ(rest.back(), "zz-moved");
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
    EXPECT_EQ(rest.size(), size_t(1000 - 104 - 2 + 1 + 1));  // u0104..u0999 less two, zed, zz-moved
    EXPECT_TRUE(set.check().empty());
}

// Under a query of a few records a walk in tag order passes over the other keys without reading their
// records, and still gives the query's records in key order, both ways.
TEST_F(CdxTableTest, AWalkUnderAQueryReadsOnlyTheQuerysRecords) {
    auto t = makeUsers();
    appendLogins(*t, 1000, /*descending*/ true);
    indexOf(*t).setOrder("LOGIN");
    t->setEmptyQuery();
    const std::vector<uint32_t> chosen = {1006, 500, 9, 3};  // u0000, u0506, u0997, Mary
    for (uint32_t r : chosen)
        t->setQueryRecord(r, true);
    const uint64_t before = TableInternals::recordsRead();
    EXPECT_EQ(forwards(*t), (std::vector<uint32_t>{3, 1006, 500, 9}));
    EXPECT_EQ(backwards(*t), (std::vector<uint32_t>{3, 1006, 500, 9}));
    EXPECT_LT(TableInternals::recordsRead() - before, 40u);
}

// Two processes appending at once, every tag kept by both: no key is lost to the other's writes, each
// finds the other's records through its own cached pages, and the index checks clean afterwards. With
// the index file mapped (as on a local disk) and through read and write calls alone (as on a network
// share); on tags grown key by key, and on tags a reindex has just filled, every page full, where the
// appends split leaves and the interior nodes above them.
class CdxTwoWriters : public CdxTableTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    void TearDown() override {
        cdx::CdxFile::setMappingAllowed(true);
        CdxTableTest::TearDown();
    }
};

TEST_P(CdxTwoWriters, AppendingAtOnceLosesNoKey) {
    const auto [mapped, built] = GetParam();
    cdx::CdxFile::setMappingAllowed(mapped);
    const int kBuilt = built ? 3000 : 0;
    {
        auto t = makeUsers();
        std::mt19937 rng(17);
        for (int i = 0; i < kBuilt; ++i) {
            t->appendBlank();
            t->putString(0, std::string(1, i % 2 ? 'k' : 'm') + std::to_string(rng() % 100000));
            t->putNumber(1, double(rng() % 999999));
            t->putLogical(3, i % 3 == 0);
            t->flush();
        }
        if (built) {
            ASSERT_TRUE(CdxIndexSet::reindex(*t));
        }
    }
    constexpr int kEach = 1500;
    auto risingKey = [](int n) { return "~" + std::to_string(100000 + n); };
    // Both start appending at the same moment, once both have the table open: appends are quick, and
    // one process must not be done before the other has begun.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    auto appender = [&](char prefix, char other) {
        auto t = Table::open((dir_ / "USERS.DBF").string());
        CdxIndexSet& set = indexOf(*t);
        if (set.index().file().mapped() != mapped)
            return 3;
        // Waiting for the table header without a pause keeps the two truly side by side: a pause
        // would let the other append hundreds of records alone meanwhile.
        Table::setLockRetry(1 << 30, 0);
        ::close(start[1]);
        char go;
        if (::read(start[0], &go, 1) != 0)
            return 4;
        std::mt19937 rng{uint32_t(prefix)};
        for (int i = 0; i < kEach; ++i) {
            t->appendBlank();
            // Random keys land anywhere in the trees; every other key is the largest yet of both
            // processes, so that both change the last leaf of each tag over and over.
            const int rising = 2 * i + (prefix == 'k' ? 0 : 1);
            t->putString(0,
                         i % 2 ? risingKey(rising) : std::string(1, prefix) + std::to_string(rng() % 100000));
            t->putNumber(1, i % 2 ? double(rising) : double(rng() % 999999));
            t->putLogical(3, i % 3 == 0);
            t->flush();
        }
        const std::string last = risingKey(2 * (kEach - 1) + (other == 'k' ? 0 : 1));
        for (int wait = 0; wait < 2000; ++wait) {
            if (set.seek("LOGIN", Value::string(last)) != 0)
                return 0;
            ::usleep(10000);
        }
        return 2;
    };
    pid_t children[2];
    const char prefixes[2] = {'k', 'm'};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int status = 1;
            try {
                status = appender(prefixes[c], prefixes[1 - c]);
            } catch (...) {
            }
            ::_exit(status);
        }
    }
    ::close(start[0]);
    ::usleep(100000);  // time for both to open the table; the read ends when the last writer closes
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    auto t = Table::open((dir_ / "USERS.DBF").string());
    CdxIndexSet& set = indexOf(*t);
    EXPECT_EQ(set.check(), std::vector<std::string>{});
    EXPECT_EQ(t->physicalCount(), 6u + kBuilt + 2 * kEach);
    EXPECT_EQ(set.keyCount("LOGIN", false), 6u + kBuilt + 2 * kEach);
    EXPECT_EQ(set.keyCount("WS_NUM", false), 6u + kBuilt + 2 * kEach);
    EXPECT_NE(set.seek("LOGIN", Value::string(risingKey(2 * (kEach - 1)))), 0u);
    EXPECT_NE(set.seek("LOGIN", Value::string(risingKey(2 * (kEach - 1) + 1))), 0u);
}

INSTANTIATE_TEST_SUITE_P(CdxTableTest, CdxTwoWriters,
                         ::testing::Combine(::testing::Values(true, false), ::testing::Values(false, true)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& p) {
                             return std::string(std::get<0>(p.param) ? "Mapped" : "ReadWriteCalls") +
                                    (std::get<1>(p.param) ? "OnAFullBuild" : "");
                         });

// Seeks answered from the pages this process holds, without the lock, while the index's change counter
// stands: another process's change between two seeks shows in the next one, even where it leaves the
// index file as long as it was (only the counter tells then), and so do its deletion (in the table
// alone) and its new record. Mapped (as on a local disk) and through read calls alone.
class CdxSeeksBetweenChanges : public CdxTableTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        cdx::CdxFile::setMappingAllowed(true);
        CdxTableTest::TearDown();
    }
};

TEST_P(CdxSeeksBetweenChanges, TheNextSeekSeesAnotherProcessesChange) {
    cdx::CdxFile::setMappingAllowed(GetParam());
    {
        auto t = makeUsers();
        appendLogins(*t, 300);  // u0000 is record 7
    }
    auto t = Table::open((dir_ / "USERS.DBF").string());
    CdxIndexSet& set = indexOf(*t);
    ASSERT_EQ(set.index().file().mapped(), GetParam());
    const fs::path cdx = dir_ / "USERS.CDX";
    auto seek = [&](const char* login) { return set.seek("LOGIN", Value::string(login)); };

    ASSERT_EQ(seek("U0150"), 157u);
    const uint64_t locks = set.index().file().locksTaken;
    ASSERT_EQ(seek("U0150"), 157u);
    ASSERT_EQ(seek("U0151"), 158u);
    EXPECT_EQ(set.index().file().locksTaken, locks) << "the held pages answer, without the lock";

    const auto length = fs::file_size(cdx);
    ASSERT_TRUE(changedByAnotherProcess([](Table& other) {
        other.goTo(157);
        other.putString(0, "u0150x");
        other.flush();
    }));
    ASSERT_EQ(fs::file_size(cdx), length);
    EXPECT_EQ(seek("U0150"), 0u);
    EXPECT_EQ(seek("U0150X"), 157u);

    ASSERT_TRUE(changedByAnotherProcess([](Table& other) {
        other.goTo(158);
        other.remove();
        other.flush();
    }));
    EXPECT_EQ(seek("U0151"), 0u);

    ASSERT_TRUE(changedByAnotherProcess([](Table& other) {
        other.appendBlank();
        other.putString(0, "u0150");
        other.flush();
    }));
    EXPECT_EQ(seek("U0150"), 307u);
    EXPECT_EQ(seek("U0150X"), 157u);
    EXPECT_EQ(seek("U0152"), 159u);
    EXPECT_TRUE(set.check().empty());
}

INSTANTIATE_TEST_SUITE_P(CdxTableTest, CdxSeeksBetweenChanges, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "Mapped" : "ReadCalls");
                         });

// A program that ignores the index lock cuts the file short while this process holds it open (and
// mapped): the next use of the tags reports a damaged index instead of touching pages that are gone.
TEST_F(CdxTableTest, IndexCutShortWhileOpenIsReportedNotFatal) {
    auto t = makeUsers();
    CdxIndexSet& set = indexOf(*t);
    for (int i = 0; i < 400; ++i) {
        t->appendBlank();
        t->putString(0, "u" + std::to_string(i));
        t->flush();
    }
    ASSERT_EQ(set.seek("LOGIN", Value::string("U399")), 406u);
    ASSERT_TRUE(set.index().file().mapped());
    fs::resize_file(dir_ / "USERS.CDX", 1024);
    EXPECT_THROW(set.seek("LOGIN", Value::string("U17")), IndexError);
    EXPECT_FALSE(set.check().empty());
    EXPECT_THROW(
        {
            t->appendBlank();
            t->putString(0, "late");
            t->flush();
        },
        IndexError);
}

// A table opened exclusively keeps changed index pages in memory and writes them when it closes; a
// record appended blank and never filled in still gets its keys.
TEST_F(CdxTableTest, ExclusiveUseAndBlankAppends) {
    auto t = makeUsers();
    t.reset();
    t = Table::open((dir_ / "USERS.DBF").string(), OpenOptions{.exclusive = true});
    for (int i = 0; i < 3000; ++i) {
        t->appendBlank();
        t->putString(0, "x" + std::to_string(i));
        t->putNumber(1, i % 50);
        t->flush();
    }
    t->appendBlank();  // left blank
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("")), 3007u);
    t->appendBlank();
    t.reset();
    t = Table::open((dir_ / "USERS.DBF").string(), OpenOptions{.readOnly = true});
    EXPECT_TRUE(indexOf(*t).check().empty());
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("X2999")), 3006u);
    EXPECT_EQ(indexOf(*t).keyCount("LOGIN"), 3008u);
}

// Zap under the file lock, with another cursor holding the table open: both keep one index file.
TEST_F(CdxTableTest, ZapUnderTheFileLockKeepsOtherCursorsInStep) {
    auto a = makeUsers();
    auto b = Table::open((dir_ / "USERS.DBF").string());
    EXPECT_EQ(indexOf(*b).seek("LOGIN", Value::string("zed")), 6u);
    ASSERT_TRUE(a->lockFile());
    zap(*a);
    a->unlockFile();
    EXPECT_EQ(indexOf(*b).seek("LOGIN", Value::string("zed")), 0u);
    b->appendBlank();
    b->putString(0, "after");
    b->flush();
    EXPECT_EQ(indexOf(*a).seek("LOGIN", Value::string("AFTER")), 1u);
    EXPECT_TRUE(indexOf(*a).check().empty());
    EXPECT_TRUE(indexOf(*b).check().empty());
}

// Walking a tag while the same cursor adds keys that split its pages, shared and exclusive.
TEST_F(CdxTableTest, WalkingWhileAddingKeepsTheOrder) {
    makeUsers().reset();
    for (bool exclusive : {false, true}) {
        auto t = Table::open((dir_ / "USERS.DBF").string(), OpenOptions{.exclusive = exclusive});
        CdxIndexSet& set = indexOf(*t);
        set.setOrder("LOGIN");
        t->top();
        std::vector<std::string> seen;
        for (int step = 0; step < 200 && !t->eof(); ++step) {
            seen.push_back(cdx::upperAscii(t->getString(0)));
            uint32_t here = t->recno();
            for (int i = 0; i < 30; ++i) {  // keys after and before the current one
                t->appendBlank();
                t->putString(0, (i % 2 ? "zz" : "a") + std::to_string(step * 100 + i));
                t->flush();
            }
            t->goTo(here);
            t->skip();
        }
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << exclusive;
        EXPECT_GE(seen.size(), 100u);
        EXPECT_TRUE(set.check().empty());
    }
}

// Between one cursor's append and its first write, another cursor finds the new record locked; should it
// write the record all the same (the engine does not refuse an unlocked write), the keys still follow
// the bytes in the file: one key per record in every tag.
TEST_F(CdxTableTest, ANewRecordIsLockedUntilFilledAndKeepsOneKeyPerTag) {
    makeUsers().reset();
    auto a = Table::open((dir_ / "USERS.DBF").string());
    auto b = Table::open((dir_ / "USERS.DBF").string());
    Table::setLockRetry(1, 0);
    a->appendBlank();
    const uint32_t r = a->recno();
    ASSERT_TRUE(b->goTo(r));
    EXPECT_FALSE(b->lockRecord(r));
    b->putString(0, "bee");
    b->putLogical(3, true);
    b->flush();
    a->putString(0, "ay");
    a->putNumber(1, 41);
    a->flush();
    EXPECT_TRUE(b->lockRecord(r));  // the first write released it
    b->unlockRecord(r);
    Table::setLockRetry(5, 20);
    for (auto* t : {a.get(), b.get()}) {
        CdxIndexSet& set = indexOf(*t);
        EXPECT_EQ(set.check(), std::vector<std::string>{});
        for (const auto& tag : {"LOGIN", "WS_NUM", "DUE"})
            EXPECT_EQ(set.keyCount(tag, false), 7u) << tag;
        EXPECT_EQ(set.seek("LOGIN", Value::string("BEE")), 0u);
        EXPECT_EQ(set.seek("LOGIN", Value::string("AY")), r);
    }
}

// A process that dies between its append and its first write leaves a blank record with its keys.
TEST_F(CdxTableTest, AProcessDyingAfterItsAppendLeavesTheRecordIndexed) {
    makeUsers().reset();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto t = Table::open((dir_ / "USERS.DBF").string());
            t->appendBlank();
            t->putString(0, "never");
            ::_exit(0);  // no close, no destructor: as if killed
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto t = Table::open((dir_ / "USERS.DBF").string(), OpenOptions{.readOnly = true});
    EXPECT_EQ(t->physicalCount(), 7u);
    EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
    EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("")), 7u);
}

namespace {

// Another user in the middle of storing a memo (holding the memo file's lock, and in one case the
// table's header lock as well), in a process of its own until told to let go.
class LocksHeldElsewhere {
public:
    explicit LocksHeldElsewhere(std::vector<std::string> files) {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char c = 'y';
            try {
                for (const auto& file : files)
                    if (!io::tryLock(io::openFile(file, false), io::kHeaderLockByte, 1,
                                     io::LockKind::Exclusive, file))
                        c = 'n';
            } catch (...) {
                c = 'n';
            }
            (void)!::write(toParent[1], &c, 1);
            (void)!::read(toChild[0], &c, 1);
            ::_exit(0);
        }
        char c = 'n';
        holding_ = pid_ > 0 && ::read(toParent[0], &c, 1) == 1 && c == 'y';
        ::close(toParent[0]);
        ::close(toParent[1]);
        ::close(toChild[0]);
        release_ = toChild[1];
    }
    ~LocksHeldElsewhere() { release(); }
    bool holding() const { return holding_; }
    void release() {
        if (release_ < 0)
            return;
        (void)!::write(release_, "x", 1);
        ::close(release_);
        release_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

}  // namespace

// A new record whose memo cannot be stored leaves no trace: the last record of the file is taken off
// again, one another user appended after is left deleted; with the header lock held too, the record
// waits, locked, for the cursor's next append to take it off. Each time the tags agree with the records
// (one of them kept only for records not deleted), nothing lies past the count, and the next append
// stores its record and memo.
TEST_F(CdxTableTest, ANewRecordWhoseMemoCannotBeStoredLeavesNoTrace) {
    const TableSpec spec{"NOTES.DBF",
                         {{"LOGIN", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"TEXT", 'M', 10, 0}},
                         {{"LOGIN", "UPPER(LOGIN)", "", false, false},
                          {"NUM", "NUM", "", true, false},
                          {"LIVE", "UPPER(LOGIN)", "!DELETED()", false, false}}};
    const fs::path dbf = dir_ / "NOTES.DBF";
    const std::string fpt = (dir_ / "NOTES.FPT").string();
    struct Case {
        const char* name;
        bool exclusive;
        bool appendedAfter;
        bool headerHeld;
        std::vector<std::string> expected;  // LOGIN/memo of every record, * for deleted ones
    };
    const Case cases[] = {
        {"the last record", false, false, false, {"ANN/first", "LATER/later notes"}},
        {"another user appended after it",
         false,
         true,
         false,
         {"ANN/first", "*/", "OTHER/", "LATER/later notes"}},
        {"the header locked too", false, false, true, {"ANN/first", "LATER/later notes"}},
        {"opened exclusively", true, false, false, {"ANN/first", "LATER/later notes"}},
    };
    Table::setLockRetry(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove(e.path());
        {
            auto t = CdxIndexSet::createTable(dbf.string(), spec);
            t->appendBlank();
            t->putString(0, "ANN");
            t->putNumber(1, 1);
            t->putMemo(2, "first");
            t->flush();
        }
        auto t = Table::open(dbf.string(), OpenOptions{.exclusive = c.exclusive});
        {
            t->appendBlank();
            const uint32_t r = t->recno();
            t->putString(0, "HALF");
            t->putNumber(1, 2);
            if (c.appendedAfter) {
                ASSERT_TRUE(changedByAnotherProcess(
                    [](Table& o) {
                        o.appendBlank();
                        o.putString(0, "OTHER");
                        o.putNumber(1, 3);
                        o.flush();
                    },
                    dbf.filename().string()));
            }
            std::vector<std::string> held = {fpt};
            if (c.headerHeld)
                held.push_back(dbf.string());
            LocksHeldElsewhere other(held);
            ASSERT_TRUE(other.holding());
            EXPECT_THROW(t->putMemo(2, "half notes"), LockError);
            EXPECT_TRUE(t->eof());
            EXPECT_FALSE(t->changed());
            EXPECT_EQ(indexOf(*t).seek("LOGIN", Value::string("HALF")), 0u);
            if (c.headerHeld) {
                EXPECT_TRUE(t->isRecordLocked(r));  // waiting to be taken off
                auto reader = Table::open(dbf.string(), OpenOptions{.readOnly = true});
                EXPECT_FALSE(reader->lockRecord(r));
            }
        }
        t->appendBlank();
        t->putString(0, "LATER");
        t->putNumber(1, 4);
        t->putMemo(2, "later notes");
        t->flush();
        t->close();

        auto check = Table::open(dbf.string(), OpenOptions{.readOnly = true});
        std::vector<std::string> records;
        for (uint32_t r = 1; r <= check->physicalCount(); ++r) {
            check->goTo(r);
            records.push_back((check->isDeleted() ? "*" : check->getString(0)) + "/" + check->getMemo(2));
        }
        EXPECT_EQ(records, c.expected);
        EXPECT_EQ(indexOf(*check).check(), std::vector<std::string>{});
        EXPECT_EQ(uncountedRecords(*check), 0u);
        EXPECT_EQ(indexOf(*check).seek("LOGIN", Value::string("LATER")), uint32_t(c.expected.size()));
    }
    Table::setLockRetry(5, 20);
}

// A pack of a table with tags and memos killed at each step, the last ones after its commit: whoever
// opens the table next finds its index describing the records it holds, as they were or as packed. A
// read-only open before that says the table needs reindexing instead of using the old index.
TEST_F(CdxTableTest, APackKilledAtAnyStepNeverLeavesTheOldIndex) {
    TableSpec spec{"NOTES.DBF",
                   {{"LOGIN", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"TEXT", 'M', 10, 0}},
                   {{"LOGIN", "UPPER(LOGIN)", "", false, false}, {"NUM", "NUM", "", true, false}}};
    const fs::path dbf = dir_ / "NOTES.DBF";
    struct Case {
        PackStep crashAt;
        uint32_t records;  // what the table holds afterwards
        bool readOnlyRefused;
    };
    for (Case c : {Case{PackStep::Written, 40, false}, Case{PackStep::Committed, 30, true},
                   Case{PackStep::MemoReplaced, 30, true}, Case{PackStep::TableReplaced, 30, true}}) {
        SCOPED_TRACE("crash at step " + std::to_string(int(c.crashAt)));
        for (const auto& e : fs::directory_iterator(dir_))
            fs::remove(e.path());
        {
            auto t = CdxIndexSet::createTable(dbf.string(), spec);
            for (int i = 0; i < 40; ++i) {
                t->appendBlank();
                t->putString(0, "u" + std::to_string((i * 17) % 40));
                t->putNumber(1, i);
                t->putMemo(2, "note " + std::to_string(i));
                t->flush();
                if (i % 4 == 1)
                    t->remove();
            }
        }
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setPackStepHook([&](PackStep step) {
                if (step == c.crashAt)
                    ::_exit(0);  // no clean-up, no unlocking: as a kill leaves things
            });
            try {
                auto t = Table::open(dbf.string(), OpenOptions{.exclusive = true});
                pack(*t);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the pack did not reach the step";

        if (c.readOnlyRefused) {
            try {
                Table::open(dbf.string(), OpenOptions{.readOnly = true});
                ADD_FAILURE() << "a read-only open used the index of the records before the pack";
            } catch (const IndexError& e) {
                EXPECT_NE(e.problem().find("reindexing"), std::string::npos) << e.what();
            }
        }
        {
            auto t = Table::open(dbf.string());  // rebuilds the index first
            EXPECT_EQ(t->physicalCount(), c.records);
        }
        auto t = Table::open(dbf.string(), OpenOptions{.readOnly = true});
        CdxIndexSet& set = indexOf(*t);
        EXPECT_EQ(set.check(), std::vector<std::string>{});
        set.setOrder("NUM");
        std::vector<std::string> notes;
        for (t->top(); !t->eof(); t->skip())
            notes.push_back(t->getMemo(2));
        ASSERT_EQ(notes.size(), 30u);
        EXPECT_EQ(notes.front(), "note 39");
        EXPECT_EQ(set.seek("LOGIN", Value::string("u34")), c.records == 40 ? 3u : 2u);
        EXPECT_FALSE(fs::exists(dir_ / "NOTES.DBF.reindex"));
    }
}

// A build whose keys do not fit the memory given sorts them in runs on disk: reindex, a pack's rebuild
// and the rebuild in place after an interrupted pack give the same sound tags as a build in memory, and
// the directory holds the table's own files only, after a cancelled build too.
TEST_F(CdxTableTest, BuildsBeyondTheMemoryBudgetGiveTheSameTags) {
    struct BudgetGuard {
        ~BudgetGuard() { CdxIndexSet::setBuildMemoryBudget(size_t(16) << 20); }
    } guard;
    const fs::path dbf = dir_ / "ORDERS.DBF";
    {
        auto t = Table::create(
            dbf.string(),
            TableSpec{"ORDERS.DBF", {{"CUSTOMER", 'C', 30, 0}, {"NUM", 'N', 8, 0}, {"OPEN", 'L', 1, 0}}, {}},
            OpenOptions{.exclusive = true});
        std::mt19937 rng(5);
        for (int i = 0; i < 20000; ++i) {
            t->appendBlank();
            t->putString(0, "Customer " + std::to_string(rng() % 3000));
            t->putNumber(1, double(rng() % 15000));
            t->putLogical(2, rng() % 3 == 0);
            if (i % 7 == 0)
                t->remove();
        }
    }
    const std::vector<TagSpec> tags = {{"CUSTOMER", "UPPER(CUSTOMER)", "", false, false},
                                       {"NUM", "NUM", "", true, true},
                                       {"OPEN", "CUSTOMER", "OPEN", false, false}};
    auto keysOf = [&](Table& t) {
        std::vector<std::vector<std::pair<std::string, uint32_t>>> out;
        auto index = cdx::CdxIndex::open(t.indexPath().string(), true);
        cdx::CdxFile::Session s(index->file(), false);
        for (const auto& name : {"CUSTOMER", "NUM", "OPEN"}) {
            out.emplace_back();
            index->tag(name)->forEach([&](const std::string& k, uint32_t r) {
                out.back().emplace_back(k, r);
                return true;
            });
        }
        return out;
    };
    auto onlyTableFiles = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(e.path().filename().string());
        return names == std::set<std::string>{"ORDERS.DBF", "ORDERS.CDX"};
    };
    auto t = Table::open(dbf.string(), OpenOptions{.exclusive = true});
    ASSERT_TRUE(CdxIndexSet::createIndex(*t, tags));
    const auto inMemory = keysOf(*t);
    ASSERT_EQ(inMemory[0].size(), 20000u);

    CdxIndexSet::setBuildMemoryBudget(16 << 10);
    ASSERT_TRUE(CdxIndexSet::reindex(*t));
    EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
    EXPECT_EQ(keysOf(*t), inMemory);
    EXPECT_TRUE(onlyTableFiles());

    // Cancelled while the tags are written, after the keys went to disk.
    std::atomic<bool> stop{false};
    BulkControl late;
    late.cancel = &stop;
    late.progress = [&](int percent) { stop = stop || percent > 60; };
    EXPECT_FALSE(CdxIndexSet::reindex(*t, late));
    EXPECT_TRUE(stop);
    EXPECT_TRUE(onlyTableFiles());
    EXPECT_EQ(keysOf(*t), inMemory);

    // A pack's rebuild, then the rebuild in place that an interrupted pack leaves to the next opener.
    const BulkResult packed = pack(*t);
    EXPECT_EQ(packed.records, 20000u - 2858u);
    EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
    const auto afterPack = keysOf(*t);
    t.reset();
    { std::ofstream(reindexMarkName(dbf)); }
    t = Table::open(dbf.string());
    EXPECT_FALSE(indexNeedsRebuild(dbf));
    EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
    EXPECT_EQ(keysOf(*t), afterPack);
    EXPECT_TRUE(onlyTableFiles());
}

// Damage to a tag's tree is named the same whether the tags are walked on one thread or on several,
// as the tag's own walk names it, and as a rebuild names what it repaired: a bad node, a link or a separator
// that disagrees, a key out of order, missing, extra or with a wrong record number, a chain of leaves that
// skips a leaf, ends early or runs into an interior node, pointers out of the tree, a page two tags of
// different key lengths share.
TEST_F(CdxTableTest, DamagedTreesAreNamedAlikeOnOneThreadAndOnSeveral) {
    struct Restore {
        ~Restore() { CdxIndexSet::setBuildThreads(0); }
    } restore;
    const fs::path dbf = dir_ / "ORDERS.DBF";
    {
        auto t = CdxIndexSet::createTable(dbf.string(),
                                          TableSpec{"ORDERS.DBF",
                                                    {{"CUSTOMER", 'C', 30, 0}, {"NUM", 'N', 8, 0}},
                                                    {{"CUSTOMER", "CUSTOMER", "", false, false},
                                                     {"NUM", "NUM", "", false, false},
                                                     {"SHORT", "LEFT(CUSTOMER, 6)", "", false, false}}});
        std::mt19937 rng(41);
        for (int i = 0; i < 6000; ++i) {
            t->appendBlank();
            t->putString(0, "Firm " + std::to_string(100000 + rng() % 900000));
            t->putNumber(1, double(i));
        }
    }
    const fs::path cdxPath = dir_ / "ORDERS.CDX";
    const fs::path good = dir_ / "good.cdx";
    fs::copy_file(cdxPath, good);

    // The CUSTOMER tree as the engine walks it: its leaves in order, its root, its header.
    struct Tree {
        std::vector<uint32_t> leaves;
        uint32_t root = 0, header = 0, numHeader = 0;
    } tree;
    {
        auto index = cdx::CdxIndex::open(cdxPath.string(), true);
        cdx::CdxFile::Session s(index->file(), false);
        cdx::CdxTag& tag = *index->tag("CUSTOMER");
        cdx::Position p;
        for (bool ok = tag.first(p); ok; ok = tag.next(p))
            if (tree.leaves.empty() || tree.leaves.back() != p.leaf)
                tree.leaves.push_back(p.leaf);
        tree.root = tag.root();
        tree.header = tag.headerOffset();
        tree.numHeader = index->tag("NUM")->headerOffset();
    }
    ASSERT_GT(tree.leaves.size(), 8u);

    using Edit = std::function<void(cdx::CdxFile&, cdx::CdxTag&)>;
    // A page of the CUSTOMER tree decoded, changed and put back.
    auto node = [](uint32_t page, const std::function<void(cdx::Node&)>& change) -> Edit {
        return [page, change](cdx::CdxFile& file, cdx::CdxTag& tag) {
            uint8_t* raw = file.pageForWrite(page, tag.name());
            cdx::Node n;
            std::string problem;
            ASSERT_TRUE(cdx::decodeNode(raw, tag.info().keyLen, tag.pad(), n, problem)) << problem;
            change(n);
            if (n.isLeaf())
                ASSERT_TRUE(cdx::encodeLeaf(n, tag.info().keyLen, tag.pad(), raw));
            else
                cdx::encodeInterior(n, tag.info().keyLen, raw);
        };
    };
    // An entry of a leaf as it stands in the good file.
    auto entryOf = [&](uint32_t page, size_t i) {
        auto index = cdx::CdxIndex::open(good.string(), true);
        cdx::CdxFile::Session s(index->file(), false);
        cdx::CdxTag& tag = *index->tag("CUSTOMER");
        cdx::Node n;
        std::string problem;
        EXPECT_TRUE(
            cdx::decodeNode(index->file().page(page, "CUSTOMER"), tag.info().keyLen, tag.pad(), n, problem));
        return n.entries.at(i);
    };
    const uint32_t leaf = tree.leaves[3];
    const cdx::Entry e5 = entryOf(leaf, 5), e6 = entryOf(leaf, 6);
    const std::string at = " at offset ";
    struct Case {
        const char* name;
        Edit edit;
        std::string problem;  // the one the CUSTOMER tag must be named with
        bool structural;      // found by the tag's own structure walk too
    };
    const std::vector<Case> cases = {
        {"bad node", [&](cdx::CdxFile& f, cdx::CdxTag& t) { f.pageForWrite(leaf, t.name())[0] = 0x7F; },
         "node with unknown attributes" + at + std::to_string(leaf), true},
        {"left link", node(leaf, [&](cdx::Node& n) { n.left = tree.leaves[1]; }),
         "broken left link" + at + std::to_string(leaf), true},
        {"separator", node(tree.root, [](cdx::Node& n) { n.entries[1].key[0] = 'A'; }),
         "separator differs from its child's last key" + at + std::to_string(tree.root), true},
        {"out of order",
         node(leaf, [](cdx::Node& n) { n.entries[5].key = n.entries[0].key.substr(0, 5) + "0"; }),
         "keys out of order at record " + std::to_string(e5.rec), false},
        {"missing", [&](cdx::CdxFile&, cdx::CdxTag& t) { ASSERT_TRUE(t.remove(e5.key, e5.rec)); },
         "keys out of step with the records at record " + std::to_string(std::min(e5.rec, e6.rec)), false},
        {"extra", [&](cdx::CdxFile&, cdx::CdxTag& t) { ASSERT_TRUE(t.insert(e5.key, 99999)); },
         "a key for record 99999, beyond the last record", false},
        {"record number", node(leaf, [](cdx::Node& n) { n.entries[5].rec += 1; }),
         "keys out of step with the records at record " + std::to_string(e5.rec), false},
        {"chain skips a leaf", node(leaf, [&](cdx::Node& n) { n.right = tree.leaves[5]; }),
         "keys out of step with the records at record ", false},
        {"chain ends early", node(leaf, [](cdx::Node& n) { n.right = cdx::kNone; }), "no key for record ",
         false},
        {"chain into the tree", node(leaf, [&](cdx::Node& n) { n.right = tree.root; }),
         "a leaf's sibling is not a leaf", false},
        {"outside the file", node(tree.root, [](cdx::Node& n) { n.entries[2].child = 0x7FFFFE00; }),
         "page pointer " + std::to_string(0x7FFFFE00) + " lies outside the file", true},
        {"into its header", node(tree.root, [&](cdx::Node& n) { n.entries[2].child = tree.header; }),
         "a tree pointer points into its own header", true},
    };
    auto check = [&](unsigned threads) {
        CdxIndexSet::setBuildThreads(threads);
        auto t = Table::open(dbf.string());
        return indexOf(*t).check();
    };
    auto damage = [&](const Edit& edit) {
        fs::copy_file(good, cdxPath, fs::copy_options::overwrite_existing);
        auto index = cdx::CdxIndex::open(cdxPath.string(), false);
        cdx::CdxFile::Session s(index->file(), true);
        edit(index->file(), *index->tag("CUSTOMER"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        damage(c.edit);
        const auto problems = check(1);
        ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
        EXPECT_EQ(problems[0].rfind("tag CUSTOMER: " + c.problem, 0), 0u) << problems[0];
        EXPECT_EQ(check(4), problems);
        if (c.structural) {
            auto index = cdx::CdxIndex::open(cdxPath.string(), true);
            cdx::CdxFile::Session s(index->file(), false);
            const auto own = index->tag("CUSTOMER")->checkStructure(false);
            EXPECT_EQ(std::vector<std::string>{"tag CUSTOMER: " + own.at(0)}, problems);
        }
        // A rebuild says it repaired what the check names, and leaves nothing to name.
        auto t = Table::open(dbf.string(), OpenOptions{.exclusive = true});
        std::vector<std::string> repaired;
        ASSERT_TRUE(CdxIndexSet::createIndex(*t, indexOf(*t).tagSpecs(), {}, &repaired));
        EXPECT_EQ(repaired, problems);
        EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
    }

    // The NUM tag's root is the CUSTOMER tag's: whatever else its walk meets, the page is named.
    damage([&](cdx::CdxFile& f, cdx::CdxTag&) {
        cdx::putLe32(f.pageForWrite(tree.numHeader, "NUM") + cdx::kHdrRoot, tree.root);
    });
    const auto shared = check(1);
    EXPECT_NE(std::find(shared.begin(), shared.end(),
                        "tag NUM: the page at offset " + std::to_string(tree.root) +
                            " belongs to a tag of another key length"),
              shared.end())
        << ::testing::PrintToString(shared);
    EXPECT_EQ(check(4), shared);

    // Sound again: nothing to name.
    fs::copy_file(good, cdxPath, fs::copy_options::overwrite_existing);
    EXPECT_EQ(check(1), std::vector<std::string>{});
    EXPECT_EQ(check(4), std::vector<std::string>{});
}

// A build whose tags' keys are gathered on several threads writes the very file one thread writes, in
// memory and in runs on disk alike, for tags of every kind (duplicate keys, descending, unique, FOR,
// date, numeric and logical keys), more tags than threads or fewer (each tag's records then shared out
// in stretches); a check on threads finds the same damage; a build cancelled while the threads read
// leaves the index it would have replaced.
TEST_F(CdxTableTest, KeysGatheredOnThreadsGiveTheSameIndexAsOneThread) {
    struct Restore {
        ~Restore() {
            CdxIndexSet::setBuildThreads(0);
            CdxIndexSet::setBuildMemoryBudget(size_t(16) << 20);
        }
    } restore;
    const fs::path dbf = dir_ / "ORDERS.DBF";
    {
        auto t = Table::create(
            dbf.string(),
            TableSpec{
                "ORDERS.DBF",
                {{"CUSTOMER", 'C', 30, 0}, {"NUM", 'N', 8, 0}, {"OPENED", 'D', 8, 0}, {"OPEN", 'L', 1, 0}},
                {}},
            OpenOptions{.exclusive = true});
        std::mt19937 rng(23);
        for (int i = 0; i < 30000; ++i) {
            t->appendBlank();
            t->putString(0, "Firm " + std::to_string(rng() % 400) + (rng() % 2 ? " Ltd" : ""));
            t->putNumber(1, double(int(rng() % 20000) - 5000));
            t->putDate(2, Date::fromDayNumber(Date::fromYmd(2020, 1, 1)->dayNumber() + int32_t(rng() % 900)));
            t->putLogical(3, rng() % 3 == 0);
            if (i % 11 == 0)
                t->remove();
        }
    }
    const std::vector<TagSpec> tags = {{"CUSTOMER", "UPPER(CUSTOMER)", "", false, false},
                                       {"NUM", "NUM", "", true, true},
                                       {"OPENCUST", "CUSTOMER", "OPEN", false, false},
                                       {"OPENED", "DTOS(OPENED)+CUSTOMER", "", true, false},
                                       {"DAY", "OPENED", "NUM > 0", false, true},
                                       {"OPEN", "OPEN", "", false, false},
                                       {"SHORT", "LEFT(CUSTOMER, 3)", "", false, false}};
    auto fileBytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto t = Table::open(dbf.string(), OpenOptions{.exclusive = true});
    const fs::path cdx = t->indexPath();
    // Fewer tags than threads: a tag's records are shared out in stretches too.
    const std::vector<std::vector<TagSpec>> tagSets = {{tags[1]}, {tags[0], tags[1], tags[2]}, tags};
    for (const auto& set : tagSets)
        for (const size_t budget : {size_t(16) << 20, size_t(24) << 10}) {
            CdxIndexSet::setBuildMemoryBudget(budget);
            CdxIndexSet::setBuildThreads(1);
            ASSERT_TRUE(CdxIndexSet::createIndex(*t, set));
            const std::string serial = fileBytes(cdx);
            EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{});
            for (const unsigned threads : {2u, 3u, 7u, 16u}) {
                CdxIndexSet::setBuildThreads(threads);
                ASSERT_TRUE(CdxIndexSet::createIndex(*t, set));
                EXPECT_TRUE(fileBytes(cdx) == serial)
                    << set.size() << " tags, " << threads << " threads, budget " << budget;
                EXPECT_EQ(indexOf(*t).check(), std::vector<std::string>{}) << threads << " threads";
            }
        }
    const std::string built = fileBytes(cdx);

    // A record changed behind the index: the check names it the same way on one thread and on several.
    t.reset();
    {
        std::fstream f(dbf, std::ios::in | std::ios::out | std::ios::binary);
        char header[12];
        f.read(header, sizeof header);
        const uint16_t headerLen = uint16_t(uint8_t(header[8]) | uint8_t(header[9]) << 8);
        const uint16_t recordLen = uint16_t(uint8_t(header[10]) | uint8_t(header[11]) << 8);
        f.seekp(std::streamoff(headerLen) + std::streamoff(recordLen) * 1234 + 1);
        f.write("ZZZ", 3);  // record 1235's customer
    }
    t = Table::open(dbf.string(), OpenOptions{.exclusive = true});
    CdxIndexSet::setBuildThreads(1);
    const auto serialProblems = indexOf(*t).check();
    EXPECT_FALSE(serialProblems.empty());
    CdxIndexSet::setBuildThreads(4);
    EXPECT_EQ(indexOf(*t).check(), serialProblems);

    // Cancelled while the records are read: the index it would replace stays, and nothing else is left.
    std::atomic<bool> stop{false};
    BulkControl early;
    early.cancel = &stop;
    early.progress = [&](int percent) { stop = stop || percent > 10; };
    EXPECT_FALSE(CdxIndexSet::reindex(*t, early));
    EXPECT_TRUE(stop);
    EXPECT_TRUE(fileBytes(cdx) == built);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"ORDERS.DBF", "ORDERS.CDX"}));
}
