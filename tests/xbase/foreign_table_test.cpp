// A table, memo file and answers written by an independent FoxPro-compatible engine: every filter must
// select exactly the records that engine selected.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

struct FilterCase {
    std::string expression;
    size_t count = 0;
    std::vector<uint32_t> records;
};

std::vector<FilterCase> loadFilterCases(const std::filesystem::path& expectFile) {
    std::ifstream in(expectFile);
    std::vector<FilterCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("filter ", 0) != 0)
            continue;
        FilterCase c;
        size_t tab1 = line.find('\t');
        size_t tab2 = line.find('\t', tab1 + 1);
        c.expression = line.substr(7, tab1 - 7);
        c.count = std::stoul(line.substr(tab1 + 1, tab2 - tab1 - 1));
        std::istringstream nums(tab2 == std::string::npos ? "" : line.substr(tab2 + 1));
        uint32_t r;
        while (nums >> r)
            c.records.push_back(r);
        cases.push_back(std::move(c));
    }
    return cases;
}

class ForeignTable : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fixturesDir() / "foreign-xbase";
        if (!std::filesystem::exists(dir_ / "pub1.dbf"))
            GTEST_SKIP() << "fixtures not present";
        setSettings({.deleted = true, .exact = true, .century = false});
    }
    void TearDown() override { setSettings({}); }
    std::filesystem::path dir_;
};

TEST_F(ForeignTable, EveryFilterSelectsWhatTheOtherEngineSelected) {
    auto cases = loadFilterCases(dir_ / "pub1.expect");
    ASSERT_GE(cases.size(), 20u);
    auto t = Table::open((dir_ / "PUB1.DBF").string(), {.readOnly = true});  // found without regard to case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // through a filter while navigating
        t->clearQuery();
        t->setFilter(c.expression);
        std::vector<uint32_t> got;
        for (t->top(); !t->eof(); t->skip())
            got.push_back(t->recno());
        EXPECT_EQ(got, c.records);
        EXPECT_EQ(got.size(), c.count);
        // and through a query, which counts
        t->setFilter("");
        t->setQuery(c.expression);
        EXPECT_EQ(t->queryCount(), c.count);
        EXPECT_EQ(t->visibleCount(), c.count);
    }
}

TEST_F(ForeignTable, ReadsHeaderFieldsAndMemos) {
    auto t = Table::open((dir_ / "pub1.dbf").string(), {.readOnly = true});
    EXPECT_EQ(t->header().version, 0xF5);
    EXPECT_TRUE(t->header().hasStructuralIndex());
    EXPECT_EQ(t->physicalCount(), 3000u);
    ASSERT_EQ(t->fields().size(), 9u);
    EXPECT_EQ(t->fields()[3].name, "PRICE");
    EXPECT_EQ(t->fields()[3].decimals, 2);
    int note = t->requireField("note");
    int rate = t->requireField("Rate");
    size_t memos = 0, blankRates = 0;
    for (t->top(); !t->eof(); t->skip()) {
        std::string text = t->getMemo(note);
        if (!text.empty()) {
            ++memos;
            EXPECT_EQ(text.rfind("Note " + std::to_string(t->recno()), 0), 0u) << t->recno();
        }
        if (t->getString(rate).empty())
            ++blankRates;
    }
    EXPECT_GT(memos, 1000u);
    EXPECT_GT(blankRates, 500u);  // a blank number reads as empty text
    // deleted records are hidden but counted physically
    EXPECT_LT(t->visibleCount(), 3000u);
    EXPECT_GT(t->visibleCount(), 2700u);
}

}  // namespace
}  // namespace xbase
