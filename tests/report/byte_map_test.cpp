// The map the report keeps its rows' keys in: every key added is found with its own value, however
// many there are and however alike (empty, one a prefix of another, differing in their last byte),
// and a key never added is not found.
#include <gtest/gtest.h>

#include <string>

#include "platform/report/byte_map.h"

using report::ByteMap;

TEST(ByteMap, EveryKeyAddedIsFoundWithItsOwnValueAndNoOther) {
    ByteMap map;
    EXPECT_FALSE(map.find("").has_value());
    const auto keyOf = [](int i) { return std::string(size_t(i % 7), 'k') + std::to_string(i); };
    const auto valueOf = [](int i) {
        return i % 3 ? std::string(size_t(i % 50), char('a' + i % 26)) : std::string();
    };
    constexpr int kKeys = 20000;  // the table of places grows many times over
    map.add("", "empty");
    map.add(std::string("\0", 1), std::string("\0zero", 5));
    for (int i = 0; i < kKeys; ++i)
        map.add(keyOf(i), valueOf(i));
    EXPECT_EQ(map.size(), size_t(kKeys + 2));
    EXPECT_EQ(map.find(""), std::optional<std::string_view>("empty"));
    EXPECT_EQ(map.find(std::string("\0", 1)), std::optional<std::string_view>(std::string_view("\0zero", 5)));
    for (int i = 0; i < kKeys; ++i) {
        SCOPED_TRACE(i);
        const auto found = map.find(keyOf(i));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, valueOf(i));
    }
    const std::string absent[] = {"k", "1", "kk", "10k", "kkkkkkkk7", "empty", std::string("\0\0", 2)};
    for (const std::string& key : absent)
        EXPECT_FALSE(map.find(key).has_value()) << key;
}
