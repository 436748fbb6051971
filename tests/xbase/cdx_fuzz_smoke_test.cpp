// The index fuzz target's body run briefly over damaged copies of a sound index: random byte changes
// and truncations must end in an IndexError or a result, never a crash or a hang.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fuzz/cdx_index_input.h"
#include "fuzz/table_index_input.h"
#include "platform/xbase/cdx_index.h"

using namespace xbase::cdx;
namespace fs = std::filesystem;

TEST(CdxFuzzSmoke, DamagedCopiesOfASoundIndexNeverCrash) {
    fs::path path = fs::temp_directory_path() / ("vk_cdx_fuzz_" + std::to_string(::getpid()) + ".cdx");
    {
        auto index = CdxIndex::create(path.string());
        CdxFile::Session s(index->file(), true);
        CdxTag& a = index->addTag({"NAME", "UPPER(NAME)", "", 12, KeyType::Character, false, false});
        CdxTag& b = index->addTag({"NUM", "WS_NUM", "", 8, KeyType::Numeric, true, false});
        std::vector<Entry> names, nums;
        for (uint32_t r = 1; r <= 1500; ++r) {
            names.push_back(Entry{a.makeKey("N" + std::to_string(r % 300)), r, 0});
            nums.push_back(Entry{encodeNumber(double(r % 97)), r, 0});
        }
        auto less = [](const Entry& x, const Entry& y) {
            return compareEntry(x.key, x.rec, y.key, y.rec) < 0;
        };
        std::sort(names.begin(), names.end(), less);
        std::sort(nums.begin(), nums.end(), less);
        a.build(names, {});
        b.build(nums, {});
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    ASSERT_GT(sound.size(), 8192u);

    exerciseIndexBytes(sound.data(), sound.size());
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = sound;
        int changes = 1 + int(rng() % 8);
        for (int c = 0; c < changes; ++c) {
            size_t at = rng() % bytes.size();
            // Favour the fields that steer walks: headers, node heads and pointers.
            if (rng() % 2)
                at = (at & ~size_t(511)) + rng() % 24;
            bytes[at] = uint8_t(rng());
        }
        if (round % 10 == 0)
            bytes.resize(rng() % bytes.size());
        exerciseIndexBytes(bytes.data(), bytes.size());
    }
}

// The table-and-index target's body over random edits of both sound indexes (the table's own and one
// copied from a table of the same shape): every walk ends, in its records or in an error.
TEST(CdxFuzzSmoke, WalksOverDamagedIndexesOfATableAlwaysEnd) {
    std::mt19937 rng(4321);
    for (int round = 0; round < 500; ++round) {
        std::vector<uint8_t> input(1 + 4 * (rng() % 6) + rng() % 2);
        for (auto& b : input)
            b = uint8_t(rng());
        // Most edits fall in the first pages: the tag directory, the tag headers and the small trees.
        for (size_t i = 1; i + 4 <= input.size(); i += 4) {
            input[i + 1] = uint8_t(rng() % 24);
            input[i + 2] = 0;
        }
        xbase::cdx::exerciseTableIndexEdits(input.data(), input.size());
    }
}
