// Reading an index written by an independent engine: every tag walked in its order (descending tags
// backwards), deleted records left out, must give that engine's own answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/xbase/cdx_index.h"
#include "tests/xbase/foreign_fixture.h"

using namespace xbase::cdx;

TEST(CdxForeign, EveryTagWalksInTheOtherEnginesOrder) {
    const auto dir = foreignFixtureDir();
    if (dir.empty())
        GTEST_SKIP() << "foreign fixture not found";
    auto expected = readExpectedTagOrders(dir / "pub1.expect");
    auto deleted = readDeletedMarks(dir / "pub1.dbf");
    ASSERT_EQ(expected.size(), 7u);

    auto types = [](const TagInfo& t) {
        static const std::map<std::string, KeyType> byExpr = {{"WS_NUM", KeyType::Numeric},
                                                              {"PRICE", KeyType::Numeric},
                                                              {"REQDATE", KeyType::Date},
                                                              {"COMPLETED", KeyType::Date},
                                                              {"FT", KeyType::Logical}};
        auto it = byExpr.find(t.keyExpr);
        return it == byExpr.end() ? KeyType::Character : it->second;
    };
    auto index = CdxIndex::open((dir / "pub1.cdx").string(), true, types);
    ASSERT_EQ(index->tags().size(), 7u);
    for (const auto& [name, order] : expected) {
        CdxTag* tag = index->tag(name);
        ASSERT_NE(tag, nullptr) << name;
        CdxFile::Session s(index->file(), false);
        EXPECT_TRUE(tag->checkStructure().empty()) << name;
        std::vector<uint32_t> got;
        tag->forEach([&](const std::string&, uint32_t rec) {
            if (!deleted.at(rec - 1))
                got.push_back(rec);
            return true;
        });
        if (tag->info().descending)
            std::reverse(got.begin(), got.end());
        EXPECT_EQ(got, order) << name;
    }
    EXPECT_TRUE(index->tag("completed")->info().descending);
    EXPECT_EQ(index->tag("Name")->info().keyExpr, "UPPER(NAME)");
}
