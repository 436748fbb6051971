// The compound index layer on its own: key encodings, the node codec, tag trees under inserts and
// removals, bulk builds, several openers of one file, and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <set>

#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index.h"
#include "platform/xbase/cdx_key_sorter.h"

using namespace xbase;
using namespace xbase::cdx;
namespace fs = std::filesystem;

namespace {

fs::path tempDir() {
    fs::path d =
        fs::temp_directory_path() / ("vk_cdx_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::vector<std::pair<std::string, uint32_t>> walk(CdxTag& tag, CdxFile& file) {
    CdxFile::Session s(file, false);
    std::vector<std::pair<std::string, uint32_t>> out;
    tag.forEach([&](const std::string& k, uint32_t r) {
        out.emplace_back(k, r);
        return true;
    });
    return out;
}

// Keys of three lengths for edits of single leaf pages: shared beginnings, trailing pad bytes of every
// length, equal keys.
struct LeafEditCase {
    int keyLen;
    uint8_t pad;
    std::vector<std::string> pool;
};
std::vector<LeafEditCase> leafEditCases() {
    return {
        {10,
         ' ',
         {"          ", "A         ", "AB        ", "ABC       ", "ABD       ", "B         ", "U4242313  "}},
        {8,
         0,
         {encodeNumber(-5), encodeNumber(0), encodeNumber(17), encodeNumber(999999), encodeNumber(1e9)}},
        {30,
         ' ',
         {std::string(30, ' '), "SMITH" + std::string(25, ' '), "SMITH 1" + std::string(23, ' '),
          "SMITH 12" + std::string(22, ' '),
          std::string(29, 'x') + "y", std::string(30, 'z'), "~NEW 0019903" + std::string(18, ' ')}},
    };
}

// An empty leaf with neighbours on both sides.
Node emptyLeaf() {
    Node n;
    n.attr = kAttrLeaf;
    n.left = 2048;
    n.right = 4096;
    return n;
}

bool entryLess(const Entry& a, const Entry& b) {
    return compareEntry(a.key, a.rec, b.key, b.rec) < 0;
}

// Every leaf of the tag, left to right, is what encoding its keys gives.
bool leavesAsEncoded(CdxIndex& index, CdxTag& tag) {
    CdxFile::Session s(index.file(), false);
    const int keyLen = tag.info().keyLen;
    Node n;
    std::string problem;
    uint32_t page = tag.root();
    for (int depth = 0; depth < 8; ++depth) {
        EXPECT_TRUE(decodeNode(index.file().page(page, tag.name()), keyLen, tag.pad(), n, problem)) << problem;
        if (n.isLeaf())
            break;
        page = n.entries.front().child;
    }
    for (; page != kNone; page = n.right) {
        const uint8_t* raw = index.file().page(page, tag.name());
        EXPECT_TRUE(decodeNode(raw, keyLen, tag.pad(), n, problem)) << problem;
        uint8_t again[kPageSize];
        EXPECT_TRUE(encodeLeaf(n, keyLen, tag.pad(), again));
        if (std::memcmp(again, raw, kPageSize) != 0)
            return false;
    }
    return true;
}

}  // namespace

TEST(CdxKeys, NumbersAndDatesSortByValue) {
    const std::vector<double> values = {-1e300, -999999, -12.5, -1,  -0.001, 0,      0.001, 1,
                                        2,      10,      99.99, 100, 999998, 999999, 1e12};
    for (size_t i = 0; i + 1 < values.size(); ++i)
        EXPECT_LT(encodeNumber(values[i]), encodeNumber(values[i + 1])) << values[i];
    EXPECT_EQ(encodeNumber(-0.0), encodeNumber(0.0));
    for (double v : values)
        EXPECT_EQ(decodeNumber(encodeNumber(v)), v);
    EXPECT_LT(encodeDate(0), encodeDate(2451545));  // the empty date sorts first
    EXPECT_LT(encodeDate(2451545), encodeDate(2451546));
    EXPECT_LT(encodeLogical(false), encodeLogical(true));
    EXPECT_EQ(encodeCharacter("ab", 4), "ab  ");
    EXPECT_EQ(encodeCharacter("abcdef", 4), "abcd");
}

TEST(CdxNodes, LeafRoundTripKeepsKeysAcrossCompressionCases) {
    struct Case {
        int keyLen;
        uint8_t pad;
        std::vector<std::string> keys;
        uint32_t maxRec;
    };
    const std::vector<Case> cases = {
        {10,
         ' ',
         {"          ", "          ", "A         ", "AB        ", "ABC       ", "ABD       ", "B         "},
         7},
        {8, 0, {encodeNumber(-5), encodeNumber(0), encodeNumber(0), encodeNumber(999999)}, 3000000},
        {1, 0, {"F", "F", "T"}, 65000},
        {30, ' ', {std::string(30, 'x'), std::string(29, 'x') + "y", std::string(30, 'z')}, 1u << 30},
    };
    for (const auto& c : cases) {
        Node n;
        n.attr = kAttrLeaf | kAttrRoot;
        n.left = 1024;
        n.right = kNone;
        uint32_t rec = 1;
        for (const auto& k : c.keys)
            n.entries.push_back(Entry{k, rec++ == 2 ? c.maxRec : rec, 0});
        uint8_t page[kPageSize];
        ASSERT_TRUE(encodeLeaf(n, c.keyLen, c.pad, page));
        Node back;
        std::string problem;
        ASSERT_TRUE(decodeNode(page, c.keyLen, c.pad, back, problem)) << problem;
        ASSERT_EQ(back.entries.size(), n.entries.size());
        for (size_t i = 0; i < n.entries.size(); ++i) {
            EXPECT_EQ(back.entries[i].key, n.entries[i].key) << c.keyLen << " #" << i;
            EXPECT_EQ(back.entries[i].rec, n.entries[i].rec);
        }
        EXPECT_EQ(back.left, 1024u);
        EXPECT_EQ(back.right, kNone);
    }
}

// A key added in place must leave the page exactly as encoding the grown node does, wherever it goes
// (front, middle, end, between equal keys); when the record number needs a wider field or the page is
// full the page is left alone for a full encoding. Searching the page finds what the decoded node says.
TEST(CdxNodes, InsertInPlaceMatchesAFullEncoding) {
    std::mt19937 rng(3);
    int inPlace = 0, refused = 0;
    for (const auto& c : leafEditCases()) {
        for (int round = 0; round < 40; ++round) {
            Node n = emptyLeaf();
            uint8_t page[kPageSize];
            ASSERT_TRUE(encodeLeaf(n, c.keyLen, c.pad, page));
            const uint32_t recSpan = round % 2 ? 200 : 5000000;  // some rounds need wider fields
            for (int step = 0; step < 200; ++step) {
                Entry e{c.pool[rng() % c.pool.size()], 1 + uint32_t(rng() % recSpan), 0};
                auto at = std::lower_bound(n.entries.begin(), n.entries.end(), e,
                                           [](const Entry& a, const Entry& b) {
                                               return compareEntry(a.key, a.rec, b.key, b.rec) < 0;
                                           });
                if (at != n.entries.end() && at->key == e.key && at->rec == e.rec) {
                    LeafSpot spot;
                    ASSERT_TRUE(findInLeaf(page, c.keyLen, c.pad, e.key, e.rec, spot));
                    EXPECT_TRUE(spot.present);
                    continue;
                }
                const size_t i = size_t(at - n.entries.begin());
                std::string previous = i > 0 ? n.entries[i - 1].key : "";
                std::string following = i < n.entries.size() ? n.entries[i].key : "";
                // The page search must agree with the decoded entries; half the inserts use what it
                // found out about the page's layout.
                LeafSpot spot;
                ASSERT_TRUE(findInLeaf(page, c.keyLen, c.pad, e.key, e.rec, spot));
                ASSERT_EQ(spot.index, i);
                ASSERT_FALSE(spot.present);
                ASSERT_EQ(spot.previous, previous);
                ASSERT_EQ(spot.following, following);
                uint8_t before[kPageSize];
                std::memcpy(before, page, kPageSize);
                const bool patched = insertIntoLeaf(page, c.keyLen, c.pad, i, e.key, e.rec, previous,
                                                    following, step % 2 ? &spot.layout : nullptr);
                n.entries.insert(at, e);
                uint8_t full[kPageSize];
                if (!encodeLeaf(n, c.keyLen, c.pad, full)) {
                    ASSERT_FALSE(patched) << "a page that cannot hold the keys took the key";
                    ASSERT_EQ(std::memcmp(before, page, kPageSize), 0) << "a refused insert changed the page";
                    break;
                }
                if (patched) {
                    ++inPlace;
                    ASSERT_EQ(std::memcmp(full, page, kPageSize), 0)
                        << "key length " << c.keyLen << ", entry " << i << " of " << n.entries.size();
                } else {
                    ++refused;
                    ASSERT_EQ(std::memcmp(before, page, kPageSize), 0) << "a refused insert changed the page";
                    std::memcpy(page, full, kPageSize);
                }
            }
        }
    }
    EXPECT_GT(inPlace, 1000);
    EXPECT_GT(refused, 0);  // the wider record numbers and the full pages were met
}

// A key taken out on the page, and a leaf written anew from its unpacked keys (whole, or as the two halves
// of a split), leave exactly the pages that encoding the changed nodes gives: wherever the key was
// (front, middle, last, between equal keys), whatever the record numbers need. Refused removals leave the
// page alone.
TEST(CdxNodes, RemovalsAndRewritesMatchAFullEncoding) {
    std::mt19937 rng(5);
    int removedInPlace = 0, removalsRefused = 0, splits = 0;
    for (const auto& c : leafEditCases()) {
        for (int round = 0; round < 30; ++round) {
            // A leaf filled up in random order, a third of its record numbers large where the round says.
            Node n = emptyLeaf();
            uint8_t page[kPageSize];
            for (;;) {
                Entry e{c.pool[rng() % c.pool.size()],
                        1 + uint32_t(rng() % (round % 3 == 0 && rng() % 3 == 0 ? 5000000 : 200)), 0};
                auto at = std::lower_bound(n.entries.begin(), n.entries.end(), e, entryLess);
                if (at != n.entries.end() && at->key == e.key && at->rec == e.rec)
                    continue;
                Node grown = n;
                grown.entries.insert(grown.entries.begin() + (at - n.entries.begin()), e);
                if (!encodeLeaf(grown, c.keyLen, c.pad, page))
                    break;
                n = std::move(grown);
            }
            ASSERT_TRUE(encodeLeaf(n, c.keyLen, c.pad, page));

            // Unpacked keys with one more: one page when they fit, else two halves as the encoder
            // writes them.
            LeafKeys keys;
            ASSERT_TRUE(keys.unpack(page, c.keyLen, c.pad));
            ASSERT_EQ(keys.size(), n.entries.size());
            for (size_t i = 0; i < keys.size(); ++i) {
                ASSERT_EQ(keys.key(i), n.entries[i].key);
                ASSERT_EQ(keys.rec(i), n.entries[i].rec);
            }
            // A key of the leaf's with a new record number, or a key new to it (one byte changed), so
            // that the key after it may come to share more with it than with the one before.
            Entry extra{c.pool[rng() % c.pool.size()],
                        round % 2 ? 6000000 + uint32_t(round) : 1 + uint32_t(rng() % 200), 0};
            if (round % 3 != 0)
                extra.key[size_t(c.keyLen) / 3] = char(extra.key[size_t(c.keyLen) / 3] ^ (1 + round % 5));
            const size_t at = keys.lowerBound(extra.key, extra.rec);
            if (at < keys.size() && keys.key(at) == extra.key && keys.rec(at) == extra.rec)
                continue;
            keys.insert(at, extra.key, extra.rec);
            Node grown = n;
            grown.entries.insert(grown.entries.begin() + std::ptrdiff_t(at), extra);
            uint8_t want[kPageSize], got[kPageSize];
            const bool fits = encodeLeaf(grown, c.keyLen, c.pad, want);
            ASSERT_EQ(keys.fits(0, keys.size()), fits);
            if (fits) {
                keys.write(0, keys.size(), got, grown.attr, grown.left, grown.right);
                ASSERT_EQ(std::memcmp(want, got, kPageSize), 0);
            } else {
                ++splits;
                const size_t cut = keys.size() / 2;
                for (auto [from, to] : {std::pair<size_t, size_t>{0, cut}, {cut, keys.size()}}) {
                    Node half = grown;
                    half.entries.assign(grown.entries.begin() + std::ptrdiff_t(from),
                                        grown.entries.begin() + std::ptrdiff_t(to));
                    ASSERT_TRUE(keys.fits(from, to));
                    ASSERT_TRUE(encodeLeaf(half, c.keyLen, c.pad, want));
                    keys.write(from, to, got, half.attr, half.left, half.right);
                    ASSERT_EQ(std::memcmp(want, got, kPageSize), 0) << "entries " << from << " to " << to;
                }
            }
            keys.erase(at);
            ASSERT_TRUE(keys.fits(0, keys.size()));
            keys.write(0, keys.size(), got, n.attr, n.left, n.right);
            ASSERT_EQ(std::memcmp(page, got, kPageSize), 0) << "the key taken out again";

            // Then the keys out one by one in random order, on the page.
            while (!n.entries.empty()) {
                const size_t i = rng() % n.entries.size();
                const Entry e = n.entries[i];
                LeafSpot spot;
                ASSERT_TRUE(findInLeaf(page, c.keyLen, c.pad, e.key, e.rec, spot));
                ASSERT_TRUE(spot.present);
                ASSERT_EQ(spot.index, i);
                if (i > 0) {
                    ASSERT_EQ(spot.previousRec, n.entries[i - 1].rec);
                }
                uint8_t before[kPageSize];
                std::memcpy(before, page, kPageSize);
                const bool patched = removeFromLeaf(page, c.keyLen, c.pad, spot);
                n.entries.erase(n.entries.begin() + std::ptrdiff_t(i));
                ASSERT_TRUE(encodeLeaf(n, c.keyLen, c.pad, want));
                if (patched) {
                    ++removedInPlace;
                    ASSERT_EQ(std::memcmp(want, page, kPageSize), 0)
                        << "key length " << c.keyLen << ", entry " << i << " of " << n.entries.size() + 1;
                } else {
                    ++removalsRefused;
                    ASSERT_EQ(std::memcmp(before, page, kPageSize), 0)
                        << "a refused removal changed the page";
                    std::memcpy(page, want, kPageSize);
                }
            }
        }
    }
    EXPECT_GT(removedInPlace, 1000);
    EXPECT_GT(removalsRefused, 0);  // a large record number went, and the packing narrowed
    EXPECT_GT(splits, 0);
}

TEST(CdxTree, InsertRemoveAndNavigateAgreeWithASortedSet) {
    fs::path dir = tempDir();
    auto index = CdxIndex::create((dir / "t.cdx").string());
    TagInfo info{"Name", "UPPER(NAME)", "", 12, KeyType::Character, false, false};
    CdxTag& tag = index->addTag(info);
    EXPECT_EQ(index->tag("NAME"), &tag);
    EXPECT_EQ(index->tag("name"), &tag);

    std::mt19937 rng(7);
    std::set<std::pair<std::string, uint32_t>> model;
    const char* words[] = {"", "A", "ADMIN", "BOB", "B", "ZED", "MARY ANN", "Z"};
    {
        CdxFile::Session s(index->file(), true);
        for (uint32_t rec = 1; rec <= 6000; ++rec) {
            std::string w = std::string(words[rng() % 8]) + (rng() % 3 ? std::to_string(rng() % 500) : "");
            std::string key = tag.makeKey(w);
            ASSERT_TRUE(tag.insert(key, rec));
            model.emplace(key, rec);
        }
        EXPECT_FALSE(tag.insert(model.begin()->first, model.begin()->second));  // already there
    }
    auto all = walk(tag, index->file());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), model.begin(), model.end()));

    // Remove two thirds, in random order, and compare again.
    std::vector<std::pair<std::string, uint32_t>> victims(model.begin(), model.end());
    std::shuffle(victims.begin(), victims.end(), rng);
    victims.resize(victims.size() * 2 / 3);
    {
        CdxFile::Session s(index->file(), true);
        for (const auto& [k, r] : victims) {
            ASSERT_TRUE(tag.remove(k, r));
            model.erase({k, r});
        }
        EXPECT_FALSE(tag.remove(victims[0].first, victims[0].second));
        EXPECT_TRUE(tag.checkStructure().empty());
    }
    all = walk(tag, index->file());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), model.begin(), model.end()));

    // Backwards from the end.
    {
        CdxFile::Session s(index->file(), false);
        Position p;
        auto it = model.rbegin();
        for (bool ok = tag.last(p); ok; ok = tag.prior(p), ++it) {
            ASSERT_NE(it, model.rend());
            ASSERT_EQ(p.key, it->first);
            ASSERT_EQ(p.rec, it->second);
        }
        EXPECT_EQ(it, model.rend());
        // Seeks: exact key with the lowest record first, nearest when missing, nothing past the end.
        const std::string bob = tag.makeKey("BOB");
        ASSERT_TRUE(tag.seekGE(bob, 0, p));
        auto lb = model.lower_bound({bob, 0});
        EXPECT_EQ(p.key, lb->first);
        EXPECT_EQ(p.rec, lb->second);
        ASSERT_TRUE(tag.seekLE(bob, UINT32_MAX, p));
        auto ub = std::prev(model.upper_bound({bob, UINT32_MAX}));
        EXPECT_EQ(p.rec, ub->second);
        EXPECT_FALSE(tag.seekGE(tag.makeKey("ZZZ"), 0, p));
        EXPECT_FALSE(tag.seekLE(tag.makeKey(""), 0, p));
    }

    // Empty the tag completely, then fill again.
    {
        CdxFile::Session s(index->file(), true);
        for (const auto& [k, r] : std::vector(model.begin(), model.end()))
            ASSERT_TRUE(tag.remove(k, r));
        Position p;
        EXPECT_FALSE(tag.first(p));
        EXPECT_TRUE(tag.insert(tag.makeKey("AGAIN"), 9));
        ASSERT_TRUE(tag.first(p));
        EXPECT_EQ(p.rec, 9u);
        // The freed pages come back from the free list: the same keys again need no new pages.
        const uint32_t size = index->file().fileSize();
        for (const auto& [k, r] : model)
            ASSERT_TRUE(tag.insert(k, r));
        EXPECT_EQ(index->file().fileSize(), size);
        EXPECT_TRUE(tag.checkStructure().empty());
    }
    fs::remove_all(dir);
}

// Changes to a tree as a build leaves it, every page full: the first key into each leaf splits it (and
// often the interior nodes above), keys go in before the first and after the last, keys come out at
// leaves' ends and whole leaves empty. The keys stay those of a sorted set, the structure checks clean,
// every leaf is what the encoder writes for its keys, and a second opener of the file sees the same.
TEST(CdxTree, ChangesToAFullBuiltTreeKeepItSound) {
    fs::path dir = tempDir();
    const std::string path = (dir / "full.cdx").string();
    auto index = CdxIndex::create(path);
    CdxTag* tag = nullptr;
    const char* words[] = {"Acme", "Acme Dental", "Baltic", "Baltic Foods", "Summit", "Summit Motors 12"};
    std::mt19937 rng(11);
    auto randomKey = [&] { return std::string(words[rng() % 6]) + " " + std::to_string(rng() % 3000); };
    std::set<std::pair<std::string, uint32_t>> model;
    {
        CdxFile::Session s(index->file(), true);
        tag = &index->addTag({"NAME", "NAME", "", 30, KeyType::Character, false, false});
        std::vector<Entry> sorted;
        for (uint32_t rec = 1; rec <= 20000; ++rec) {
            sorted.push_back(Entry{tag->makeKey(randomKey()), rec, 0});
            model.emplace(sorted.back().key, rec);
        }
        std::sort(sorted.begin(), sorted.end(), entryLess);
        ASSERT_TRUE(tag->build(sorted, {}));
    }
    auto other = CdxIndex::open(path, true, [](const TagInfo&) { return KeyType::Character; });
    walk(*other->tag("NAME"), other->file());  // fills its cache with the built pages

    uint32_t nextRec = 30000;
    for (int round = 0; round < 4; ++round) {
        CdxFile::Session s(index->file(), true);
        for (int i = 0; i < 1500; ++i) {
            std::string key = tag->makeKey(i % 50 == 0   ? ""
                                           : i % 50 == 1 ? "zzz" + std::to_string(i)
                                                         : randomKey());
            ASSERT_TRUE(tag->insert(key, ++nextRec));
            model.emplace(key, nextRec);
        }
        // Single keys anywhere, then a run of neighbours long enough to empty leaves.
        std::vector<std::pair<std::string, uint32_t>> all(model.begin(), model.end());
        std::vector<std::pair<std::string, uint32_t>> victims;
        for (int i = 0; i < 800; ++i)
            victims.push_back(all[rng() % all.size()]);
        const size_t from = rng() % (all.size() - 400);
        victims.insert(victims.end(), all.begin() + std::ptrdiff_t(from),
                       all.begin() + std::ptrdiff_t(from + 400));
        for (const auto& [k, r] : victims)
            ASSERT_EQ(tag->remove(k, r), model.erase({k, r}) == 1);
        EXPECT_EQ(tag->checkStructure(), std::vector<std::string>{});
    }
    auto keys = walk(*tag, index->file());
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), model.begin(), model.end()));
    EXPECT_TRUE(leavesAsEncoded(*index, *tag));
    auto seen = walk(*other->tag("NAME"), other->file());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), model.begin(), model.end()));
    fs::remove_all(dir);
}

// Records added one by one in key order, each in a write session of its own as appends are: a run of
// equal keys (blank ones too) and rising keys, into the middle and at the end of a tree that holds
// other keys. After the first key, each goes in right after the one before without a search of its
// leaf, except where that leaf has just split; the tree is the one the keys in any order would give.
TEST(CdxTree, KeysAddedInOrderNeedNoSearchOfTheLeaf) {
    struct Case {
        const char* what;
        std::function<std::string(uint32_t)> key;  // the i-th key added
    };
    const std::vector<Case> cases = {
        {"one key, rising records", [](uint32_t) { return std::string("SOFTWARE"); }},
        {"blank keys", [](uint32_t) { return std::string(); }},
        {"rising keys", [](uint32_t i) { return "K" + std::to_string(100000 + i); }},
        {"runs of a key each", [](uint32_t i) { return "M" + std::to_string(1000 + i / 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = tempDir();
        auto index = CdxIndex::create((dir / "t.cdx").string());
        CdxTag* tag = nullptr;
        std::set<std::pair<std::string, uint32_t>> model;
        std::mt19937 rng(13);
        {
            CdxFile::Session s(index->file(), true);
            tag = &index->addTag({"T", "T", "", 20, KeyType::Character, false, false});
            // Keys on both sides of those to come, so that they go into the middle of leaves.
            for (uint32_t rec = 1; rec <= 3000; ++rec) {
                const char* words[] = {"", "A", "HARDWARE", "L", "N", "SOFTWARE", "Z"};
                const std::string key = tag->makeKey(words[rng() % 7] + std::to_string(rng() % 50));
                ASSERT_TRUE(tag->insert(key, rec));
                model.emplace(key, rec);
            }
        }
        const uint64_t searchesBefore = tag->leafSearches;
        const uint32_t added = 3000;
        for (uint32_t i = 0; i < added; ++i) {
            CdxFile::Session s(index->file(), true);
            const std::string key = tag->makeKey(c.key(i));
            ASSERT_TRUE(tag->insert(key, 10000 + i));
            model.emplace(key, 10000 + i);
        }
        // A leaf holds well over ten such keys: the searches are those after a split.
        EXPECT_LT(tag->leafSearches - searchesBefore, added / 10);
        auto keys = walk(*tag, index->file());
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), model.begin(), model.end()));
        EXPECT_TRUE(leavesAsEncoded(*index, *tag));
        {
            CdxFile::Session s(index->file(), false);
            EXPECT_EQ(tag->checkStructure(), std::vector<std::string>{});
        }
        fs::remove_all(dir);
    }
}

// The place after the last key added is only good while its leaf is as that insert left it. Another
// opener of the file adding a key there (or taking one away), or this tag taking a key out, changes
// the leaf: the next key is then put where the leaf says, in order, not where it would have gone.
TEST(CdxTree, AKeyAddedAfterTheLeafChangedGoesWhereTheLeafSays) {
    fs::path dir = tempDir();
    const std::string path = (dir / "t.cdx").string();
    auto index = CdxIndex::create(path);
    CdxTag* tag = nullptr;
    {
        CdxFile::Session s(index->file(), true);
        tag = &index->addTag({"T", "T", "", 10, KeyType::Character, false, false});
        ASSERT_TRUE(tag->insert(tag->makeKey("ZZZ"), 1));  // a following key in the same leaf
    }
    auto other = CdxIndex::open(path, false, [](const TagInfo&) { return KeyType::Character; });
    CdxTag& otherTag = *other->tag("T");
    std::set<std::pair<std::string, uint32_t>> model{{tag->makeKey("ZZZ"), 1}};
    const std::string key = tag->makeKey("SOFTWARE");
    auto add = [&](CdxIndex& by, CdxTag& t, uint32_t rec) {
        CdxFile::Session s(by.file(), true);
        ASSERT_TRUE(t.insert(key, rec));
        model.emplace(key, rec);
    };
    auto take = [&](CdxIndex& by, CdxTag& t, uint32_t rec) {
        CdxFile::Session s(by.file(), true);
        ASSERT_TRUE(t.remove(key, rec));
        model.erase({key, rec});
    };
    for (uint32_t rec = 10; rec <= 20; ++rec)
        add(*index, *tag, rec);
    add(*other, otherTag, 30);  // after where this opener's next key goes
    add(*index, *tag, 21);
    take(*other, otherTag, 15);
    add(*other, otherTag, 31);  // the leaf as long as before, its bytes not
    add(*index, *tag, 22);
    take(*index, *tag, 22);  // this tag's own change
    add(*index, *tag, 23);
    for (CdxIndex* opener : {index.get(), other.get()}) {
        auto keys = walk(*opener->tag("T"), opener->file());
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), model.begin(), model.end()));
        EXPECT_TRUE(leavesAsEncoded(*opener, *opener->tag("T")));
    }
    fs::remove_all(dir);
}

TEST(CdxTree, BulkBuildMatchesOneByOneInsertAndReopens) {
    fs::path dir = tempDir();
    const std::string path = (dir / "b.cdx").string();
    std::vector<Entry> sorted;
    std::mt19937 rng(3);
    for (uint32_t rec = 1; rec <= 50000; ++rec)
        sorted.push_back(Entry{encodeNumber(double(rng() % 20000) - 500), rec, 0});
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return compareEntry(a.key, a.rec, b.key, b.rec) < 0; });
    uint64_t lastDone = 0;
    {
        auto index = CdxIndex::create(path);
        CdxFile::Session s(index->file(), true);
        CdxTag& tag = index->addTag({"WS_NUM", "WS_NUM", "", 8, KeyType::Numeric, false, false});
        ASSERT_TRUE(tag.build(sorted, [&](uint64_t done, uint64_t) {
            lastDone = done;
            return true;
        }));
        EXPECT_TRUE(tag.checkStructure().empty());
    }
    EXPECT_EQ(lastDone, sorted.size());
    auto resolver = [](const TagInfo&) { return KeyType::Numeric; };
    auto index = CdxIndex::open(path, false, resolver);
    CdxTag* tag = index->tag("ws_num");
    ASSERT_NE(tag, nullptr);
    auto all = walk(*tag, index->file());
    ASSERT_EQ(all.size(), sorted.size());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].first, sorted[i].key);
        ASSERT_EQ(all[i].second, sorted[i].rec);
    }
    // A second opener (another process in effect) sees inserts made through the first.
    auto other = CdxIndex::open(path, false, resolver);
    walk(*other->tag("WS_NUM"), other->file());  // fills its cache
    {
        CdxFile::Session s(index->file(), true);
        for (uint32_t rec = 60000; rec < 61000; ++rec)
            tag->insert(encodeNumber(-1000), rec);
    }
    auto seen = walk(*other->tag("WS_NUM"), other->file());
    ASSERT_EQ(seen.size(), sorted.size() + 1000);
    EXPECT_EQ(seen.front().second, 60000u);

    // Cancelling a build stops it.
    auto cancelled = CdxIndex::create((dir / "c.cdx").string());
    CdxFile::Session s(cancelled->file(), true);
    CdxTag& ctag = cancelled->addTag({"X", "WS_NUM", "", 8, KeyType::Numeric, false, false});
    EXPECT_FALSE(ctag.build(sorted, [](uint64_t, uint64_t) { return false; }));
    fs::remove_all(dir);
}

// A build fills every page as full as it goes: no leaf could take the first key of the leaf after it,
// and every interior node but the last of its level holds as many keys as a node can. Each leaf it
// writes is byte for byte what the node encoder writes for its keys (so later inserts in place, which
// rely on that, work on built pages). Keys with shared beginnings and trailing blanks of every length.
TEST(CdxTree, BuildFillsEveryPageAsTheEncoderWouldWriteIt) {
    fs::path dir = tempDir();
    auto index = CdxIndex::create((dir / "f.cdx").string());
    CdxFile::Session s(index->file(), true);
    CdxTag& tag = index->addTag({"NAME", "NAME", "", 30, KeyType::Character, false, false});
    const char* words[] = {"Acme", "Acme Dental", "Baltic", "Baltic Foods", "Summit", "Summit Motors 12"};
    std::mt19937 rng(7);
    std::vector<Entry> sorted;
    for (uint32_t rec = 1; rec <= 40000; ++rec) {
        std::string key =
            std::string(words[rng() % 6]) + " " + std::to_string(rng() % (rec < 20000 ? 50 : 5000));
        // Record numbers past 2^16 and 2^24 on some keys: the packed field widens within a page.
        sorted.push_back(Entry{tag.makeKey(key), rec % 1000 == 0 ? rec * 500 : rec, 0});
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Entry& a, const Entry& b) { return compareEntry(a.key, a.rec, b.key, b.rec) < 0; });
    ASSERT_TRUE(tag.build(sorted, {}));
    EXPECT_TRUE(tag.checkStructure().empty());

    // Level by level from the root, left to right along the sibling links.
    uint32_t first = tag.root();
    size_t keysSeen = 0;
    for (int depth = 0; depth < 8; ++depth) {
        Node n;
        std::string problem;
        ASSERT_TRUE(decodeNode(index->file().page(first, "NAME"), 30, ' ', n, problem)) << problem;
        const bool leaves = n.isLeaf();
        const uint32_t below = leaves ? 0 : n.entries.front().child;
        for (uint32_t page = first; page != kNone;) {
            const uint8_t* raw = index->file().page(page, "NAME");
            ASSERT_TRUE(decodeNode(raw, 30, ' ', n, problem)) << problem;
            if (n.right == kNone)
                break;
            Node right;
            ASSERT_TRUE(decodeNode(index->file().page(n.right, "NAME"), 30, ' ', right, problem)) << problem;
            uint8_t again[kPageSize];
            if (leaves) {
                keysSeen += n.entries.size();
                ASSERT_TRUE(encodeLeaf(n, 30, ' ', again));
                ASSERT_EQ(std::memcmp(again, raw, kPageSize), 0) << "leaf at " << page;
                n.entries.push_back(right.entries.front());
                EXPECT_FALSE(encodeLeaf(n, 30, ' ', again)) << "leaf at " << page << " had room for more";
            } else {
                EXPECT_EQ(n.entries.size(), interiorCapacity(30)) << "interior node at " << page;
            }
            page = n.right;
        }
        if (leaves) {
            uint8_t again[kPageSize];
            ASSERT_TRUE(encodeLeaf(n, 30, ' ', again));
            keysSeen += n.entries.size();
            break;
        }
        first = below;
    }
    EXPECT_EQ(keysSeen, sorted.size());
    fs::remove_all(dir);
}

// Seeks on a freshly opened file search leaves on their pages without decoding them; wherever a probe
// falls (on an entry, between two, past a leaf's last key, before the first or after the last, a key
// shorter than the tag's) it lands where a binary search of the sorted keys does, and steps on from there.
TEST(CdxTree, SeeksLandWhereABinarySearchDoes) {
    fs::path dir = tempDir();
    const std::string path = (dir / "s.cdx").string();
    std::vector<Entry> sorted;
    std::mt19937 rng(13);
    for (uint32_t rec = 1; rec <= 20000; ++rec) {
        std::string key = "K" + std::to_string(rng() % 6000) + (rec % 3 ? "" : " SMITH");
        key.resize(30, ' ');
        sorted.push_back(Entry{key, rec, 0});
    }
    auto less = [](const Entry& a, const Entry& b) { return compareEntry(a.key, a.rec, b.key, b.rec) < 0; };
    std::sort(sorted.begin(), sorted.end(), less);
    {
        auto index = CdxIndex::create(path);
        CdxFile::Session s(index->file(), true);
        ASSERT_TRUE(
            index->addTag({"NAME", "NAME", "", 30, KeyType::Character, false, false}).build(sorted, {}));
    }
    auto index = CdxIndex::open(path, true, [](const TagInfo&) { return KeyType::Character; });
    CdxTag& tag = *index->tag("NAME");
    CdxFile::Session s(index->file(), false);
    std::vector<std::pair<std::string, uint32_t>> probes = {
        {std::string(30, ' '), 0}, {std::string(30, '~'), 0}, {"K1", 0}, {"K59", 7}};
    for (int i = 0; i < 3000; ++i) {
        const Entry& e = sorted[rng() % sorted.size()];
        probes.emplace_back(e.key, e.rec);                              // on an entry
        probes.emplace_back(e.key, e.rec + 1);                          // just after it
        probes.emplace_back(e.key.substr(0, 29) + "!", rng() % 20000);  // between keys
    }
    for (const auto& [key, rec] : probes) {
        const auto at =
            std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(std::string_view(key), rec),
                             [](const Entry& a, const std::pair<std::string_view, uint32_t>& b) {
                                 return compareEntry(a.key, a.rec, b.first, b.second) < 0;
                             });
        Position p;
        const bool found = tag.seekGE(key, rec, p);
        ASSERT_EQ(found, at != sorted.end()) << key << " " << rec;
        if (!found)
            continue;
        ASSERT_EQ(p.key, at->key) << key << " " << rec;
        ASSERT_EQ(p.rec, at->rec) << key << " " << rec;
        const bool more = tag.next(p);
        ASSERT_EQ(more, at + 1 != sorted.end());
        if (more) {
            ASSERT_EQ(p.rec, (at + 1)->rec);
        }
    }
    fs::remove_all(dir);
}

// Keys come back sorted by (key, record), a unique tag's only with their first record, whether they fit
// the memory given or go to disk in runs (even a budget smaller than one run's least), and whether they
// differ early or only after a long beginning they share (names of one firm); nothing is left in the
// directory.
TEST(CdxSort, KeySorterOrdersWithinAnyBudget) {
    struct Case {
        int keyLen;
        bool unique;
        size_t budget;
        uint32_t keys;
        bool spills;
        std::string lead = {};  // the beginning every key shares
        bool binary = false;    // keys of any bytes (numbers, dates), few of them, so many alike
    };
    const std::vector<Case> cases = {
        {10, false, 1 << 20, 5000, false},
        {10, false, 4096, 5000, true},
        {10, true, 4096, 5000, true},
        {240, false, 1000, 300, true},
        {3, false, 64 << 10, 0, false},
        {8, true, 1 << 20, 2000, false},
        {30, false, 1 << 20, 5000, false, "ACME LOGISTICS "},
        {30, true, 8192, 5000, true, "NORTHWIND HOLDINGS INC "},
        {8, false, 1 << 20, 20000, false, "", true},
        {12, true, 6000, 20000, true, "", true},
    };
    fs::path dir = tempDir();
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, uint32_t>> want;
        KeySorter sorter(c.keyLen, c.unique, c.budget, dir);
        for (uint32_t rec = 1; rec <= c.keys; ++rec) {
            std::string key(size_t(c.keyLen), ' ');
            const std::string text = c.lead + std::to_string(rng() % 700);
            key.replace(0, std::min(text.size(), key.size()), text.substr(0, key.size()));
            if (rng() % 5 == 0)
                key[0] = char(0xE4);  // bytes above 127 sort after the digits
            if (c.binary) {
                static const char kBytes[] = {'\x00', '\x01', '\x7F', '\x80', '\xC1', '\xFF'};
                for (char& b : key)
                    b = kBytes[rng() % (&b - key.data() < 3 ? 6 : 2)];
            }
            const uint32_t r = rng() % 2 ? rec : rec * 0x10001u;  // record numbers in every byte
            want.emplace_back(key, r);
            sorter.add(key, r);
        }
        std::sort(want.begin(), want.end());
        if (c.unique)
            want.erase(std::unique(want.begin(), want.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       want.end());
        std::vector<std::pair<std::string, uint32_t>> got;
        std::string_view key;
        uint32_t rec;
        while (sorter.next(key, rec))
            got.emplace_back(std::string(key), rec);
        EXPECT_EQ(got, want) << c.keyLen << " " << c.budget;
        EXPECT_EQ(sorter.runs() > 1, c.spills) << c.keyLen << " " << c.budget;
        EXPECT_EQ(sorter.count(), c.keys);
    }
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(CdxTree, UniqueTagKeepsTheFirstRecordOfAKey) {
    fs::path dir = tempDir();
    auto index = CdxIndex::create((dir / "u.cdx").string());
    CdxFile::Session s(index->file(), true);
    CdxTag& tag = index->addTag({"U", "CODE", "", 4, KeyType::Character, false, true});
    EXPECT_TRUE(tag.insert("AA", 5));
    EXPECT_FALSE(tag.insert("AA", 2));
    EXPECT_TRUE(tag.insert("AB", 1));
    Position p;
    ASSERT_TRUE(tag.first(p));
    EXPECT_EQ(p.rec, 5u);
    fs::remove_all(dir);
}

// Damaged files: each corruption gives an IndexError naming the file and the tag; none hangs.
TEST(CdxDamage, BrokenPagesGiveAnErrorNamingFileAndTag) {
    fs::path dir = tempDir();
    const std::string good = (dir / "good.cdx").string();
    uint32_t rootPage = 0, headerOffset = 0;
    {
        auto index = CdxIndex::create(good);
        CdxFile::Session s(index->file(), true);
        CdxTag& tag = index->addTag({"NAME", "NAME", "", 10, KeyType::Character, false, false});
        std::vector<Entry> sorted;
        for (uint32_t r = 1; r <= 3000; ++r) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "K%06u", r);
            sorted.push_back(Entry{tag.makeKey(buf), r, 0});
        }
        tag.build(sorted, {});
        rootPage = tag.root();
        headerOffset = tag.headerOffset();
    }
    auto patch = [&](const std::string& name, size_t offset, std::vector<uint8_t> bytes) {
        std::string path = (dir / name).string();
        fs::copy_file(good, path, fs::copy_options::overwrite_existing);
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offset));
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    auto le = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // Find the first two leaves through a clean open.
    uint32_t firstLeaf = 0, secondLeaf = 0;
    {
        auto index = CdxIndex::open(good, true);
        CdxFile::Session s(index->file(), false);
        Position p;
        index->tag("NAME")->first(p);
        firstLeaf = p.leaf;
        auto n = index->file().node(firstLeaf, 10, ' ', "NAME");
        secondLeaf = n->right;
    }
    struct Case {
        std::string name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"root_outside.cdx", headerOffset + kHdrRoot, le(0x7FFFF000)},
        {"root_unaligned.cdx", headerOffset + kHdrRoot, le(rootPage + 3)},
        {"leaf_loop.cdx", secondLeaf + 8, le(firstLeaf)},  // right sibling points back
        {"root_self.cdx",
         rootPage + 12 + 10 + 4,
         {uint8_t(rootPage >> 24), uint8_t(rootPage >> 16), uint8_t(rootPage >> 8), uint8_t(rootPage)}},
        {"leaf_counts.cdx", firstLeaf + 2, {0xFF, 0x7F}},
        {"leaf_bits.cdx", firstLeaf + 20, {40, 9, 9, 2}},
        {"key_length.cdx", headerOffset + kHdrKeyLen, {0, 4}},
    };
    for (const auto& c : cases) {
        std::string path = patch(c.name, c.offset, c.bytes);
        try {
            auto index = CdxIndex::open(path, true);
            CdxTag* tag = index->tag("NAME");
            ASSERT_NE(tag, nullptr) << c.name;
            walk(*tag, index->file());
            CdxFile::Session s(index->file(), false);
            Position p;
            tag->last(p);
            while (tag->prior(p)) {
            }
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IndexError& e) {
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            EXPECT_EQ(e.tag(), "NAME") << c.name << ": " << e.what();
        }
    }
    // Not an index at all, and a truncated one.
    std::ofstream(dir / "junk.cdx") << "hello";
    EXPECT_THROW(CdxIndex::open((dir / "junk.cdx").string(), true), IndexError);
    fs::remove_all(dir);
}

// A damaged header leads a tag to a page of another tag with a different key length: once the page is
// decoded for the one, the other must not take those keys for its own (they are too short or too long
// for its pages, and writing them read past their ends).
TEST(CdxDamage, APageReachedByTagsOfTwoKeyLengthsIsAnError) {
    fs::path dir = tempDir();
    const std::string path = (dir / "shared.cdx").string();
    {
        auto index = CdxIndex::create(path);
        CdxFile::Session s(index->file(), true);
        CdxTag& name = index->addTag({"NAME", "NAME", "", 20, KeyType::Character, false, false});
        CdxTag& code = index->addTag({"CODE", "CODE", "", 6, KeyType::Character, false, false});
        std::vector<Entry> names, codes;
        for (uint32_t r = 1; r <= 5; ++r) {
            names.push_back(Entry{name.makeKey("NAME" + std::to_string(r)), r, 0});
            codes.push_back(Entry{code.makeKey("C" + std::to_string(r)), r, 0});
        }
        name.build(names, {});
        code.build(codes, {});
        putLe32(index->file().pageForWrite(code.headerOffset(), "CODE") + kHdrRoot, name.root());
    }
    auto index = CdxIndex::open(path, false);
    CdxTag& name = *index->tag("NAME");
    CdxTag& code = *index->tag("CODE");
    CdxFile::Session s(index->file(), true);
    Position p;
    ASSERT_TRUE(name.seekGE(name.makeKey("NAME3"), 0, p));  // the shared leaf, decoded for NAME
    EXPECT_THROW(code.insert(code.makeKey("C9"), 9), IndexError);
    EXPECT_THROW(code.seekGE(code.makeKey("C1"), 0, p), IndexError);
    EXPECT_TRUE(name.insert(name.makeKey("NAME9"), 9));
}
