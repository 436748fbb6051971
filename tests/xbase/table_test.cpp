#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "platform/xbase/error.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/memo_file.h"
#include "platform/xbase/quoting.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"
#include "tests/xbase/test_dir.h"

// Every exception thrown in this process.
namespace {
std::atomic<int> exceptionsThrown{0};
}  // namespace

extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
    using Real = void (*)(void*, void*, void (*)(void*));
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_throw"));
    ++exceptionsThrown;
    real(object, type, destroy);
    __builtin_unreachable();
}

namespace xbase {
namespace {

std::vector<uint32_t> visibleRecords(Table& t) {
    std::vector<uint32_t> out;
    for (t.top(); !t.eof(); t.skip())
        out.push_back(t.recno());
    return out;
}

// A table with `n` records, NAME "R<i>", WS_NUM i.
std::unique_ptr<Table> numbered(test::TestDir& dir, int n, const std::string& name = "NUM.DBF") {
    auto t = Table::create(dir.file(name), test::sampleSpec(name));
    for (int i = 1; i <= n; ++i) {
        t->appendBlank();
        t->putString(0, "R" + std::to_string(i));
        t->putNumber(1, i);
    }
    t->flush();
    return t;
}

TEST(Table, CreatedTableKeepsEveryValueAcrossReopen) {
    test::TestDir dir;
    {
        auto t = Table::create(dir.file("SAMPLE.DBF"), test::sampleSpec());
        t->appendBlank();
        t->putString(0, "Ann Cole");
        t->putNumber(1, 999999);
        t->putNumber(2, -12.345);  // rounds to the field's decimals
        t->putDate(3, *Date::fromYmd(2001, 2, 3));
        t->putLogical(4, true);
        t->putMemo(5, "line 1\r\nline 2");
        t->appendBlank();
        t->putString(0, "a name much longer than twenty characters");
        t->putMemo(5, std::string(1000, 'x'));
        t->close();
    }
    auto t = Table::open(dir.file("sample.dbf"));
    EXPECT_EQ(t->header().version, kVersionFoxMemo);
    EXPECT_EQ(t->header().codePage, kCodePageWindows1252);
    EXPECT_EQ(t->physicalCount(), 2u);
    EXPECT_EQ(t->getString(0), "Ann Cole");
    EXPECT_EQ(t->getNumber(1), 999999);
    EXPECT_EQ(t->getString(2), "-12.35");
    EXPECT_EQ(t->getDate(3).dtos(), "20010203");
    EXPECT_TRUE(t->getLogical(4));
    EXPECT_EQ(t->getMemo(5), "line 1\r\nline 2");
    t->skip();
    EXPECT_EQ(t->getString(0), "a name much longer t");  // cut to the width
    EXPECT_EQ(t->getMemo(5), std::string(1000, 'x'));
    EXPECT_EQ(t->getString(1), "");  // a blank number reads as empty text
    EXPECT_TRUE(t->isBlank(1));
    EXPECT_EQ(t->getString(3), "");
    EXPECT_EQ(t->getString(4), "");
    ASSERT_NE(t->memoFile(), nullptr);
    EXPECT_EQ(t->memoFile()->blockSize(), 64u);
    // rewriting a memo that fits reuses its blocks; a longer one moves to the end
    t->putMemo(5, "short");
    t->flush();
    auto size = std::filesystem::file_size(t->memoPath());
    t->putMemo(5, std::string(5000, 'y'));
    t->flush();
    EXPECT_GT(std::filesystem::file_size(t->memoPath()), size);
    t->goTo(2);
    EXPECT_EQ(t->getMemo(5), std::string(5000, 'y'));
}

// Nearly every table is opened with no operation of its stopped by a crash: finding no mark of one is
// the usual answer, not an error thrown and caught on every open.
TEST(Table, OpeningATableWithNothingToMendThrowsNothing) {
    test::TestDir dir;
    numbered(dir, 3).reset();
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        const int before = exceptionsThrown;
        auto t = Table::open(dir.file("NUM.DBF"), OpenOptions{.readOnly = readOnly});
        EXPECT_EQ(exceptionsThrown - before, 0);
        EXPECT_EQ(t->physicalCount(), 3u);
    }
}

TEST(Table, MemoFilesOfAnyBlockSizeAreRead) {
    for (uint32_t blockSize : {1u, 32u, 512u, 4096u}) {
        test::TestDir dir;
        Table::create(dir.file("M.DBF"), test::sampleSpec("M.DBF"))->appendBlank();
        std::filesystem::remove(dir.path() / "M.FPT");
        uint32_t block;
        {
            MemoFile m = MemoFile::create(dir.path() / "M.FPT", blockSize);
            m.write("first");
            block = m.write(std::string(3000, 'q'));
        }
        auto t = Table::open(dir.file("M.DBF"));
        std::string pointer = std::to_string(block);
        t->putRaw(5, std::string(10 - pointer.size(), ' ') + pointer);
        EXPECT_EQ(t->getMemo(5), std::string(3000, 'q')) << blockSize;
        t->putMemo(5, "grown " + std::string(5000, 'g'));
        t->flush();
        t->goTo(1);
        EXPECT_EQ(t->getMemo(5), "grown " + std::string(5000, 'g')) << blockSize;
    }
}

TEST(Table, TextIsParsedForTypedFields) {
    test::TestDir dir;
    auto t = Table::create(dir.file("P.DBF"), test::sampleSpec("P.DBF"));
    t->appendBlank();
    t->putString(1, " 42 ");
    t->putString(2, "-3.5");
    t->putString(3, "12/31/99");
    t->putString(4, ".T.");
    EXPECT_EQ(t->getNumber(1), 42);
    EXPECT_EQ(t->getString(2), "-3.50");
    EXPECT_EQ(t->getString(3), "19991231");
    EXPECT_TRUE(t->getLogical(4));
    t->putString(3, "20010203");
    t->putString(4, "n");
    EXPECT_EQ(t->getDate(3).dtos(), "20010203");
    EXPECT_FALSE(t->getLogical(4));
    t->put(1, Value::string(""));
    EXPECT_TRUE(t->isBlank(1));
    EXPECT_THROW(t->putString(3, "31.31.31"), ValueError);
    EXPECT_THROW(t->putString(4, "maybe"), ValueError);
    EXPECT_EQ(t->get(2), Value::number(-3.5));
}

TEST(Table, NumbersTooWideAreRefused) {
    test::TestDir dir;
    auto t = Table::create(dir.file("N.DBF"), test::sampleSpec("N.DBF"));
    t->appendBlank();
    const std::tuple<int, double, bool> cases[] = {
        {1, 999999, true},    {1, 1000000, false},    {1, -99999, true},    {1, -999999, false},
        {2, 999999.99, true}, {2, 99999999.5, false}, {2, -99999.99, true}, {2, 0.004, true},
    };
    for (const auto& [field, value, fits] : cases) {
        t->putBlank(field);
        if (fits) {
            EXPECT_NO_THROW(t->putNumber(field, value)) << value;
        } else {
            EXPECT_THROW(t->putNumber(field, value), ValueError) << value;
            EXPECT_TRUE(t->isBlank(field)) << "field changed by a refused value " << value;
        }
    }
    EXPECT_THROW(t->putString(1, "12x"), ValueError);
    EXPECT_THROW(t->putDate(0, Date()), ValueError);  // wrong type
    t->putString(2, "0.004");
    EXPECT_EQ(t->getString(2), "0.00");
}

TEST(Table, DeletedRecordsVanishFromNavigationAndCounts) {
    test::TestDir dir;
    auto t = numbered(dir, 6);
    for (uint32_t r : {1u, 4u, 6u}) {
        t->goTo(r);
        t->remove();
    }
    setDeleted(false);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t->visibleCount(), 6u);
    setDeleted(true);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 3, 5}));
    EXPECT_EQ(t->visibleCount(), 3u);
    EXPECT_EQ(t->physicalCount(), 6u);
    t->bottom();
    EXPECT_EQ(t->recno(), 5u);
    t->skip(-1);
    EXPECT_EQ(t->recno(), 3u);
    t->skip(-5);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->recno(), 2u);
    t->skip(10);
    EXPECT_TRUE(t->eof());
    t->skip(-1);
    EXPECT_EQ(t->recno(), 5u);
    t->goTo(4);  // GO reaches a deleted record
    EXPECT_TRUE(t->isDeleted());
    t->recall();
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_FALSE(t->goTo(99));
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->getString(0), "");
}

TEST(Table, CancelledChangesAreNotWritten) {
    test::TestDir dir;
    auto t = numbered(dir, 2);
    t->goTo(1);
    t->putString(0, "edited");
    t->putMemo(5, "memo of a cancelled edit");
    EXPECT_TRUE(t->changed());
    t->cancelChanges();
    EXPECT_FALSE(t->changed());
    EXPECT_EQ(t->getString(0), "R1");
    EXPECT_EQ(t->getMemo(5), "");
    t->skip();
    t->goTo(1);
    EXPECT_EQ(t->getString(0), "R1");
}

TEST(Table, EmptyTableIsBothBofAndEof) {
    test::TestDir dir;
    auto t = Table::create(dir.file("E.DBF"), test::sampleSpec("E.DBF"));
    EXPECT_TRUE(t->eof());
    EXPECT_TRUE(t->bof());
    t->skip();
    t->skip(-1);
    EXPECT_TRUE(t->eof());
    EXPECT_THROW(t->putString(0, "x"), ValueError);
    EXPECT_EQ(t->visibleCount(), 0u);
}

TEST(Table, QueryRestrictsAndFollowsPostedChanges) {
    test::TestDir dir;
    setDeleted(true);
    auto t = numbered(dir, 10);
    t->setQuery("WS_NUM > 6 .OR. WS_NUM = 2");
    EXPECT_EQ(t->queryCount(), 5u);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 7, 8, 9, 10}));
    t->goTo(8);
    t->putNumber(1, 1);  // no longer matches once posted
    t->flush();
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 7, 9, 10}));
    t->goTo(9);
    t->remove();
    EXPECT_EQ(t->visibleCount(), 3u);
    t->setQueryRecord(5, true);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 5, 7, 10}));
    t->setEmptyQuery();
    EXPECT_TRUE(t->eof());
    t->setQueryRecord(3, true);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{3}));
    t->clearQuery();
    EXPECT_EQ(t->visibleCount(), 9u);
    EXPECT_THROW(t->setQuery("WS_NUM +"), ExpressionError);
}

// What another cursor found stands for the records it tested; the records added since are tested
// here, and a record written here is tested again.
TEST(Table, AQueryTakesWhatAnotherCursorFoundAndTestsOnlyTheRecordsAddedSince) {
    test::TestDir dir;
    setDeleted(true);
    auto t = numbered(dir, 10);
    auto other = Table::open(dir.file("num.dbf"), {.readOnly = true});
    other->setQuery("WS_NUM > 6 .OR. WS_NUM = 2");
    std::vector<uint32_t> found;
    for (other->top(); !other->eof(); other->skip(1))
        found.push_back(other->recno());
    found.push_back(12);  // beyond what it tested (WS_NUM 3): left out
    for (int n : {12, 3}) {
        t->appendBlank();
        t->putNumber(1, n);
        t->flush();
    }
    t->setQueryFound("WS_NUM > 6 .OR. WS_NUM = 2", found, 10);
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 7, 8, 9, 10, 11}));
    t->goTo(8);
    t->putNumber(1, 1);
    t->flush();
    EXPECT_EQ(visibleRecords(*t), (std::vector<uint32_t>{2, 7, 9, 10, 11}));
    EXPECT_THROW(t->setQueryFound("WS_NUM +", found, 10), ExpressionError);
}

TEST(Table, OtherCursorsSeeAppendsAndChangesOnTheirNextRead) {
    test::TestDir dir;
    setDeleted(true);
    auto writer = numbered(dir, 3, "SHARED.DBF");
    auto reader = Table::open(dir.file("shared.dbf"));
    EXPECT_EQ(visibleRecords(*reader), (std::vector<uint32_t>{1, 2, 3}));
    writer->appendBlank();
    writer->putString(0, "R4");
    writer->flush();
    writer->goTo(2);
    writer->putString(0, "changed");
    writer->flush();
    writer->goTo(1);
    writer->remove();
    EXPECT_EQ(visibleRecords(*reader), (std::vector<uint32_t>{2, 3, 4}));
    reader->goTo(2);
    EXPECT_EQ(reader->getString(0), "changed");
    writer->goTo(2);
    writer->putString(0, "again");
    writer->flush();
    reader->refresh();
    EXPECT_EQ(reader->getString(0), "again");
    EXPECT_EQ(reader->physicalCount(), 4u);
    EXPECT_EQ(reader->visibleCount(), 3u);
}

// A query of a few records in a large file is walked backwards as forwards, across the words of its
// record set too, and the walk steps over the records outside it 64 at a time rather than one by one.
TEST(Table, AQueryIsWalkedBackwardsOverTheRecordsOutsideItAWordAtATime) {
    test::TestDir dir;
    constexpr uint32_t kRecords = 5000;
    auto t = numbered(dir, int(kRecords));
    for (const std::vector<uint32_t>& records :
         {std::vector<uint32_t>{3, 70, 200}, std::vector<uint32_t>{1, 63, 64, 65, 127, 128, 191, 4321}}) {
        SCOPED_TRACE(records.size());
        t->setQueryRecords(records);
        EXPECT_EQ(visibleRecords(*t), records);
        const uint64_t before = TableInternals::queryStepsOnThisThread();
        std::vector<uint32_t> backwards;
        for (t->bottom(); !t->bof() && !t->eof(); t->skip(-1))
            backwards.push_back(t->recno());
        EXPECT_EQ(backwards, std::vector<uint32_t>(records.rbegin(), records.rend()));
        EXPECT_LT(TableInternals::queryStepsOnThisThread() - before, kRecords / 16);
    }
}

TEST(Table, QuotedValuesCannotChangeTheCondition) {
    test::TestDir dir;
    setExact(true);
    auto t = Table::create(dir.file("Q.DBF"), test::sampleSpec("Q.DBF"));
    const std::vector<std::string> values = {
        "plain", "say \"hi\"", "O'Brien \"x\"", "x\") .OR. .T. .OR. (\"", "a]b'c\"d", "[bracket]", "it's"};
    for (const auto& v : values) {
        t->appendBlank();
        t->putString(0, v);
    }
    t->flush();
    for (const auto& v : values) {
        std::string cond = stringCondition("NAME", "=", v);
        t->setQuery(cond);
        uint32_t expected = v.find('"') != std::string::npos && v.find('\'') != std::string::npos &&
                                    v.find(']') != std::string::npos
                                ? 0
                                : 1;
        EXPECT_EQ(t->queryCount(), expected) << cond;
    }
}

TEST(FileNames, ResolvedWithoutRegardToCase) {
    test::TestDir dir;
    std::filesystem::create_directory(dir.path() / "Data");
    std::ofstream(dir.path() / "LAST.DBF") << "x";
    std::ofstream(dir.path() / "Data" / "new.dbf") << "x";
    std::ofstream(dir.path() / "Data" / "new.FPT") << "x";
    EXPECT_EQ(resolvePath(dir.file("Last.Dbf")), dir.path() / "LAST.DBF");
    EXPECT_EQ(resolvePath(dir.path().string() + "\\data\\NEW.DBF"), dir.path() / "Data" / "new.dbf");
    EXPECT_EQ(companionFile(dir.path() / "Data" / "new.dbf", "FPT"), dir.path() / "Data" / "new.FPT");
    EXPECT_EQ(companionFile(dir.path() / "Data" / "new.dbf", "CDX"), dir.path() / "Data" / "new.cdx");
    EXPECT_EQ(companionFile(dir.path() / "LAST.DBF", "CDX"), dir.path() / "LAST.CDX");
    EXPECT_EQ(resolvePath(dir.file("missing.dbf")), dir.path() / "missing.dbf");
    EXPECT_TRUE(fileExists(dir.file("last.dbf")));
    EXPECT_EQ(normalizeSeparators(".\\data\\HW1.dbf"), "./data/HW1.dbf");
}

TEST(Table, CreateRefusesBadSpecsAndExistingFiles) {
    test::TestDir dir;
    Table::create(dir.file("A.DBF"), test::sampleSpec("A.DBF"));
    EXPECT_THROW(Table::create(dir.file("A.DBF"), test::sampleSpec("A.DBF")), IoError);
    EXPECT_NO_THROW(Table::create(dir.file("A.DBF"), test::sampleSpec("A.DBF"), {}, {.overwrite = true}));
    const std::vector<FieldSpec> bad[] = {
        {{"", 'C', 5, 0}},  {{"TOOLONGNAME1", 'C', 5, 0}},        {{"A", 'X', 5, 0}},   {{"A", 'N', 0, 0}},
        {{"A", 'N', 5, 4}}, {{"A", 'C', 5, 0}, {"a", 'C', 5, 0}}, {{"A", 'C', 300, 0}}, {},
    };
    for (const auto& fields : bad) {
        TableSpec spec{"B.DBF", fields, {}};
        EXPECT_THROW(Table::create(dir.file("B.DBF"), spec), ValueError);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "B.DBF"));
    }
}

}  // namespace
}  // namespace xbase
