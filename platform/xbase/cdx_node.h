#pragma once
// Tree nodes of a compound index, decoded from and encoded into 512-byte pages.
//
// Interior nodes hold, per child, the last key of that child's subtree with its record number (a
// separator) and the child's page. Leaf nodes hold the keys compressed: each key drops the bytes it
// shares with the key before it (duplicates) and its run of trailing pad bytes (trail); a packed
// record-number/duplicate/trail field per key grows from the front of the page while the remaining key
// bytes grow from its end.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_format.h"

namespace xbase::cdx {

struct Entry {
    std::string key;     // full length, pad bytes included
    uint32_t rec = 0;    // record number
    uint32_t child = 0;  // interior nodes only: page offset of the child
};

// Keys with equal bytes order by record number.
inline int compareEntry(std::string_view aKey, uint32_t aRec, std::string_view bKey, uint32_t bRec) {
    int c = aKey.compare(bKey);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return aRec < bRec ? -1 : (aRec > bRec ? 1 : 0);
}

struct Node {
    uint16_t attr = kAttrLeaf;
    uint32_t left = kNone;
    uint32_t right = kNone;
    std::vector<Entry> entries;
    // The key length the node was decoded or stored with, where a cache of decoded nodes keeps it: a
    // damaged file may lead two tags of different key lengths to one page.
    int keyLen = 0;

    bool isLeaf() const { return attr & kAttrLeaf; }
    bool isRoot() const { return attr & kAttrRoot; }
};

// How a leaf packs record number, duplicate count and trail count into its per-key field.
struct LeafBits {
    int recBits = 0;
    int dupBits = 0;
    int trailBits = 0;
    int bytes = 0;
};
LeafBits leafBitsFor(int keyLen, uint32_t maxRec);

size_t interiorCapacity(int keyLen);

// Fills one leaf page key by key for a bulk build: keys come in order and each is compressed against
// the one before as it comes, so a full page is known without encoding it again and again. The page it
// writes is byte for byte what encodeLeaf writes for the same keys.
class LeafPacker {
public:
    LeafPacker(int keyLen, uint8_t pad);
    // Adds the key after the ones held; false (nothing added) when the page has no room for it.
    bool add(std::string_view key, uint32_t rec);
    void write(uint8_t* page, uint16_t attr, uint32_t left, uint32_t right) const;
    void clear();

    size_t count() const { return recs_.size(); }
    const std::string& lastKey() const { return last_; }
    uint32_t lastRec() const { return recs_.back(); }

private:
    int keyLen_;
    uint8_t pad_;
    uint32_t maxRec_ = 0;
    LeafBits bits_;  // the layout for records up to bitsRec_
    uint32_t bitsRec_ = 0;
    std::vector<uint32_t> recs_;
    std::vector<uint8_t> dups_, trails_;
    std::string data_;  // the bytes each key keeps, one after another
    std::string last_;
};

// The keys of one leaf page side by side in one buffer, each with what it shares with the key before it
// and its run of trailing pad bytes, for a change that writes the page anew (a split, a key taken out):
// no allocation per key, and the memory stays for the next page. The pages it writes are byte for byte
// what encodeLeaf writes for the same keys.
class LeafKeys {
public:
    // False when the page is not a sound leaf (decodeNode tells what is wrong then).
    bool unpack(const uint8_t* page, int keyLen, uint8_t pad);
    size_t size() const { return recs_.size(); }
    std::string_view key(size_t i) const { return {bytes_.data() + i * size_t(keyLen_), size_t(keyLen_)}; }
    uint32_t rec(size_t i) const { return recs_[i]; }
    size_t lowerBound(std::string_view key, uint32_t rec) const;  // the first entry >= (key, rec)
    void insert(size_t i, std::string_view key, uint32_t rec);
    void erase(size_t i);
    // Whether entries [from, to) fit one page, and writing them as one.
    bool fits(size_t from, size_t to) const;
    void write(size_t from, size_t to, uint8_t* page, uint16_t attr, uint32_t left, uint32_t right) const;

private:
    void compress(size_t i);  // the counts of entry i, against entry i - 1

    int keyLen_ = 0;
    uint8_t pad_ = 0;
    std::string bytes_;
    std::vector<uint32_t> recs_;
    std::vector<uint8_t> dups_, trails_;
};

// Whether these keys, in this order, fit one leaf page (as encodeLeaf would write them).
bool leafFits(std::span<const Entry> entries, int keyLen, uint8_t pad);

// Decoding fails (returns false with a reason) on anything that does not describe a sound node.
bool decodeNode(const uint8_t* page, int keyLen, uint8_t pad, Node& out, std::string& problem);
// Encoding a leaf fails when its keys do not fit one page; an interior node must not exceed its
// capacity.
bool encodeLeaf(const Node& node, int keyLen, uint8_t pad, uint8_t* page);
void encodeInterior(const Node& node, int keyLen, uint8_t* page);

// Adds one key to an encoded leaf as entry `index`, leaving the bytes of the other keys where they
// are: only the key after it (`following`, empty at the end) may now share more with the new key.
// `previous` is the key before it (empty at the front). The page ends up exactly as encodeLeaf would
// write the grown node (for a page it wrote). False, with the page untouched, when the record number needs a
// wider packed field, the page uses another packing than encodeLeaf's, or the keys no longer fit: the caller
// encodes the whole node then.
// Where the key bytes of a leaf lie, as far as adding a key at one index needs to know: the top of
// the bytes of the entry there, the bottom of all key bytes, and the entry's own counts.
struct LeafLayout {
    size_t at = 0;
    size_t bottom = 0;
    size_t followingFresh = 0;
    int followingTrail = 0;
};
// With `after`, a successful insert also tells the layout for adding a key at `index + 1` of the grown
// page, between the new key and `following`.
bool insertIntoLeaf(uint8_t* page, int keyLen, uint8_t pad, size_t index, std::string_view key, uint32_t rec,
                    std::string_view previous, std::string_view following, const LeafLayout* known = nullptr,
                    LeafLayout* after = nullptr);
// Whether an encoded leaf has room for (key, rec) even with nothing shared with the keys beside it, in
// the packing it has: a cheap look at its free space, before a search for the key's place on it.
bool leafMayTake(const uint8_t* page, int keyLen, uint8_t pad, std::string_view key, uint32_t rec);
// Where (key, rec) goes in an encoded leaf, found by walking the page without decoding the node into
// entries: its index, whether that entry is there already, and the keys on either side (empty past
// either end). False when the page is not a sound leaf (decodeNode tells what is wrong then).
struct LeafSpot {
    size_t index = 0;
    size_t count = 0;
    bool present = false;
    std::string previous;
    std::string following;
    uint32_t followingRec = 0;  // the record number of the entry at `index`, when there is one
    uint32_t previousRec = 0;   // and of the entry before it
    LeafLayout layout;          // of the page as found, for insertIntoLeaf at `index`
};
bool findInLeaf(const uint8_t* page, int keyLen, uint8_t pad, std::string_view key, uint32_t rec,
                LeafSpot& spot);
// Takes out the entry a search of this page found present (`spot`), leaving the bytes of the other keys
// where they are: only the key after it may now share less with the key before it. The page ends up
// exactly as encodeLeaf would write the shrunk node (for a page it wrote). False, with the page
// untouched, when the keys left call for another packing of record numbers or do not fit: the caller
// encodes the whole node then.
bool removeFromLeaf(uint8_t* page, int keyLen, uint8_t pad, const LeafSpot& spot);
// The key of entry `index` of an encoded interior node becomes (key, rec); its child stays.
void setInteriorKey(uint8_t* page, int keyLen, size_t index, std::string_view key, uint32_t rec);
// An entry (key, rec, child) goes in as entry `index` of an encoded interior node with room for it; the
// entries from there on move up one.
void insertInteriorEntry(uint8_t* page, int keyLen, size_t index, std::string_view key, uint32_t rec,
                         uint32_t child);

}  // namespace xbase::cdx
