// Queries a tag can answer: the records selected are exactly those a pass over the whole table
// selects, while only the records in the tag's key range are read.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecords = 2000;

class CdxKeyQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        CdxIndexSet::registerFactory();
        setDeleted(true);
        setExact(false);
        dir_ = fs::temp_directory_path() / ("vk_keyq_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        TableSpec spec{
            "ITEMS.DBF",
            {{"WS_NUM", 'N', 6, 0}, {"NAME", 'C', 12, 0}, {"BOUGHT", 'D', 8, 0}, {"PRICE", 'N', 8, 2}},
            {{"WS_NUM", "WS_NUM", "", false, false},
             {"NAME", "UPPER(NAME)", "", false, false},
             {"BOUGHT", "BOUGHT", "", false, false},
             {"CHEAP", "PRICE", "PRICE < 10", false, false},
             {"NAMEDESC", "NAME", "", true, false}}};
        auto t = CdxIndexSet::createTable((dir_ / "ITEMS.DBF").string(), spec);
        const char* names[] = {"alpha", "Alpine", "beta", "BETA", "gamma", "", "al", "delta\x01"};
        for (uint32_t i = 1; i <= kRecords; ++i) {
            t->appendBlank();
            t->putNumber(0, double(i % 400));
            t->putString(1, names[i % 8]);
            if (i % 5)
                t->putDate(2, *Date::fromDtos("2020" + std::string(i % 2 ? "03" : "11") + "1" +
                                              std::to_string(i % 9)));
            t->putNumber(3, double(i % 50) / 2);
            if (i % 37 == 0) {
                t->flush();
                t->remove();
            }
        }
        t->close();
    }
    void TearDown() override {
        setExact(true);
        fs::remove_all(dir_);
    }

    std::unique_ptr<Table> open() { return Table::open((dir_ / "ITEMS.DBF").string()); }

    static std::vector<uint32_t> selected(Table& t) {
        std::vector<uint32_t> out;
        for (t.top(); !t.eof(); t.skip())
            out.push_back(t.recno());
        return out;
    }

    fs::path dir_;
};

TEST_F(CdxKeyQueryTest, SelectsWhatAWholePassSelectsReadingOnlyTheKeyRange) {
    enum Reads { Whole, Range, None };  // the whole table, the tag's key range, no record at all
    struct Case {
        const char* condition;
        Reads reads;
    };
    const Case cases[] = {
        {"ws_num = 7", None},  // a number's key decides "=", ">=" and "<=" alone
        {"WS_NUM=399", None},
        {"ws_num = 1000", None},
        {"ws_num = 7 .AND. price > 3", Range},
        {"price > 3 .AND. (ws_num == 8 .OR. ws_num = 9)", Whole},
        {"(ws_num = 12) .AND. .NOT. name = \"al\"", Range},
        {"(WS_NUM = 7) .and. (.not. (UPPER(NAME) = \"BETA\"))", Range},
        {"ws_num >= 395", None},
        {"(ws_num <= 4)", None},
        {"ws_num < 5", Range},  // the equal keys are in the range and must be tested
        {"ws_num = 3 + 4", None},
        {".NOT. ws_num = 7", Whole},
        {"ws_num = 7 .OR. ws_num = 8", Whole},
        {"UPPER(NAME) = \"AL\"", Whole},       // "alpha", "Alpine" and "al": a quarter of the table
        {"upper( name ) = \"DELTA\"", Range},  // text: a range by prefix, always tested
        {"UPPER(NAME) = \"BETA\" .AND. ws_num < 20", Range},
        {"UPPER(NAME) = \"beta\"", Range},
        {"UPPER(NAME) = \"\"", Whole},
        {"bought = CTOD(\"03/13/20\")", None},
        {"bought >= CTOD(\"11/18/20\")", None},
        {"bought = CTOD(\"\")", None},  // a fifth of the table, none of it read
        {"price = 4", Whole},           // its tag has a FOR condition
        {"name = \"alpha\"", Range},    // through the descending tag
        {"name >= \"gamma\" .AND. ws_num > 3", Range},
        {"ws_num <> 7", Whole},
        {"ws_num = RECNO()", Whole},
        {"\"7\" $ STR(ws_num)", Whole},
    };
    for (const bool deletedOn : {true, false}) {
        setDeleted(deletedOn);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.condition) + (deletedOn ? ", Deleted on" : ", Deleted off"));
            auto indexed = open();
            auto whole = open();
            whole->detachIndexSet();
            whole->setQuery(c.condition);
            const std::vector<uint32_t> expected = selected(*whole);

            const uint64_t before = TableInternals::recordsRead();
            indexed->setQuery(c.condition);
            const uint64_t reads = TableInternals::recordsRead() - before;
            EXPECT_EQ(selected(*indexed), expected);
            EXPECT_EQ(indexed->queryCount(), expected.size());
            EXPECT_EQ(indexed->queryCount(), expected.size());
            switch (c.reads) {
                case None:
                    EXPECT_EQ(reads, 0u) << "records read by the query";
                    break;
                case Range:
                    EXPECT_LE(reads, kRecords / 8) << "records read by the query";
                    break;
                case Whole:
                    EXPECT_GE(reads, kRecords) << "records read by the query";
                    break;
            }
        }
    }
    setDeleted(true);
}

TEST_F(CdxKeyQueryTest, AComparisonTheKeysDecideReadsOnlyDeletedMarksAndOnlyToCount) {
    auto t = open();
    const uint64_t before = TableInternals::recordsRead();
    t->setQuery("ws_num = 7");
    // Keys 7, 407, 807, 1207, 1607, of which 407 is deleted: the query reads none of them, a walk
    // reads each as it goes and passes over 407, a count reads the five deleted marks once.
    EXPECT_EQ(TableInternals::recordsRead() - before, 0u);
    EXPECT_TRUE(t->inQuery(407));
    EXPECT_EQ(selected(*t), (std::vector<uint32_t>{7, 807, 1207, 1607}));
    const uint64_t counting = TableInternals::recordsRead();
    EXPECT_EQ(t->queryCount(), 4u);
    EXPECT_EQ(TableInternals::recordsRead() - counting, 5u);
    EXPECT_FALSE(t->inQuery(407));
    EXPECT_EQ(t->queryCount(), 4u);
    EXPECT_EQ(TableInternals::recordsRead() - counting, 5u);

    // A condition the keys do not decide alone reads the records of the range.
    const uint64_t tested = TableInternals::recordsRead();
    t->setQuery("ws_num = 7 .AND. price >= 0");
    EXPECT_EQ(TableInternals::recordsRead() - tested, 5u);
    EXPECT_EQ(t->queryCount(), 4u);
}

TEST_F(CdxKeyQueryTest, RecordsChangedSinceOpeningAreFoundThroughTheirNewKeys) {
    auto writer = open();
    auto reader = open();
    writer->goTo(8);
    writer->putNumber(0, 7);
    writer->flush();
    writer->appendBlank();
    writer->putNumber(0, 7);
    writer->flush();
    reader->refresh();
    reader->setQuery("ws_num = 7");
    std::vector<uint32_t> expected{7, 8, 807, 1207, 1607, kRecords + 1};  // 407 is deleted
    EXPECT_EQ(selected(*reader), expected);
}

// The reader behind a narrowed query: records that lie close together come in one piece of the file,
// scattered ones alone, and each call gets that record's own bytes, wherever a piece begins or ends.
TEST_F(CdxKeyQueryTest, ChosenRecordsComeWithTheirOwnBytesWhetherReadInPiecesOrAlone) {
    // Wide records, so that a piece holds a few hundred of them and the cases below cross pieces.
    TableSpec spec{"WIDE.DBF", {{"N", 'N', 6, 0}, {"PAD", 'C', 250, 0}, {"MORE", 'C', 250, 0}}, {}};
    constexpr uint32_t kWide = 3000;
    {
        auto t = CdxIndexSet::createTable((dir_ / "WIDE.DBF").string(), spec);
        for (uint32_t i = 1; i <= kWide; ++i) {
            t->appendBlank();
            t->putNumber(0, double(i));
            t->putString(1, std::string(size_t(i % 250), char('a' + i % 26)));
        }
        t->close();
    }
    auto range = [](uint32_t from, uint32_t to, uint32_t step) {
        std::vector<uint32_t> out;
        for (uint32_t r = from; r <= to; r += step)
            out.push_back(r);
        return out;
    };
    std::vector<uint32_t> mixed = range(1, 600, 1);
    for (uint32_t r : range(700, 3000, 97))
        mixed.push_back(r);
    mixed.push_back(kWide);
    const std::vector<std::vector<uint32_t>> cases = {
        {}, {1}, {kWide}, range(1, kWide, 1), range(1, kWide, 7), range(1, kWide, 300), mixed,
    };
    auto t = Table::open((dir_ / "WIDE.DBF").string());
    std::vector<char> expected(t->header().recordLength);
    for (const auto& wanted : cases) {
        SCOPED_TRACE(wanted.size());
        std::vector<uint32_t> seen;
        const uint64_t before = TableInternals::recordsRead();
        TableInternals::scanRecords(*t, wanted, [&](uint32_t r, std::span<const char> bytes) {
            t->readRecord(r, expected);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin())) << "record " << r;
            seen.push_back(r);
            return true;
        });
        const uint64_t reads = TableInternals::recordsRead() - before - seen.size();  // less the checks
        EXPECT_EQ(seen, wanted);
        // Never more than the stretch they span (a pass over it).
        EXPECT_LE(reads, wanted.empty() ? 0 : wanted.back() - wanted.front() + 1);
        if (wanted.size() == 10) {  // a record every 300 is read alone
            EXPECT_EQ(reads, 10u);
        }
    }
    // Stopping early stops the reading.
    uint32_t calls = 0;
    EXPECT_FALSE(TableInternals::scanRecords(*t, range(1, kWide, 1),
                                             [&](uint32_t, std::span<const char>) { return ++calls < 10; }));
    EXPECT_EQ(calls, 10u);
}

}  // namespace
