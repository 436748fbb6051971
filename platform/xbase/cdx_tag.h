#pragma once
// One tag of a compound index: its header (key and FOR expressions, key length, flags) and its B-tree.
// Keys are kept in ascending order of (key bytes, record number); a descending tag is the same tree read
// backwards, which is the caller's business. Every walk is bounded (tree depth, sibling chains no longer
// than the file has pages), so a damaged file ends in an IndexError naming the file and the tag, never
// in a loop.
//
// All calls that touch pages need an open CdxFile::Session.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/xbase/cdx_file.h"
#include "platform/xbase/cdx_key.h"

namespace xbase::cdx {

struct TagInfo {
    std::string name;  // upper case, at most 10 characters
    std::string keyExpr;
    std::string forExpr;  // empty: every record
    int keyLen = 0;
    KeyType type = KeyType::Character;
    bool descending = false;
    bool unique = false;
};

// Reports progress of a long operation; returning false cancels it.
using Progress = std::function<bool(uint64_t done, uint64_t total)>;

// A place in a tag's key order; carries the key so it survives other writers changing the tree.
struct Position {
    bool valid = false;
    std::string key;
    uint32_t rec = 0;
    uint32_t leaf = 0;
    size_t index = 0;
    uint32_t version = 0;
    uint32_t hops = 0;  // leaves passed since the last seek: bounds walks over a looping chain
    // Set by whoever places a position by key alone (without looking into the tree): the next step
    // finds the place first.
    bool detached = false;
};

// Keys handed to a bulk build, ascending by (key, record); each key stays valid until the next call.
class SortedKeys {
public:
    virtual ~SortedKeys() = default;
    virtual bool next(std::string_view& key, uint32_t& rec) = 0;
};

class CdxTag {
public:
    // Reads the tag header at `headerOffset`; throws IndexError when it is damaged.
    CdxTag(CdxFile& file, uint32_t headerOffset, const std::string& name, KeyType type);
    // Writes a new tag header with an empty tree and returns its offset.
    static uint32_t createHeader(CdxFile& file, const TagInfo& info);

    const TagInfo& info() const { return info_; }
    CdxFile& file() { return file_; }
    const std::string& name() const { return info_.name; }
    uint32_t headerOffset() const { return header_; }
    uint8_t pad() const { return pad_; }
    std::string makeKey(std::string_view raw) const;  // pads or cuts raw key bytes to the key length

    bool first(Position& p);
    bool last(Position& p);
    bool seekGE(std::string_view key, uint32_t rec, Position& p);  // first entry >= (key, rec)
    bool seekLE(std::string_view key, uint32_t rec, Position& p);  // last entry <= (key, rec)
    bool next(Position& p);
    bool prior(Position& p);

    // Adds a key (a unique tag keeps only the first record of each key); false when already present.
    bool insert(std::string_view key, uint32_t rec);
    bool remove(std::string_view key, uint32_t rec);
    // Removes every key; the pages go to the free list and the tag header stays where it is, so other
    // processes holding the file open keep finding the tag.
    void clear();
    // Fills an empty tag from keys sorted ascending by (key, record), every page as full as it goes
    // (`total` is the number of keys, for progress). False when cancelled.
    bool build(SortedKeys& keys, uint64_t total, const Progress& progress);
    bool build(const std::vector<Entry>& sorted, const Progress& progress);

    // Every entry in ascending order; stops early when `visit` returns false.
    void forEach(const std::function<bool(const std::string& key, uint32_t rec)>& visit);
    // The structure problems found (separators, order, sibling links); empty when sound. Without
    // `leafOrder` the keys' order along the leaves is left to a caller that walks them anyway.
    std::vector<std::string> checkStructure(bool leafOrder = true);

    uint32_t root();

private:
    struct Step {
        uint32_t page;
        size_t index;
    };
    std::shared_ptr<const Node> fetch(uint32_t page);
    uint32_t descend(std::string_view key, uint32_t rec, std::vector<Step>* path, bool decodeLeaf = true);
    bool insertInPlace(std::vector<Step>& path, uint32_t leaf, const std::string& key, uint32_t rec,
                       bool& present);
    bool followsLastInsert(uint32_t leaf, const uint8_t* page, std::string_view key, uint32_t rec) const;
    void rememberInsert(uint32_t leaf, const uint8_t* page, const LeafSpot& spot, const std::string& key,
                        uint32_t rec, const LeafLayout& after);
    bool settleForward(Position& p, uint32_t leaf, size_t index);
    bool settleBackward(Position& p, uint32_t leaf, size_t index);
    void fill(Position& p, uint32_t leaf, size_t index, const Node& n);
    void raiseSeparators(std::vector<Step>& path, std::string_view key, uint32_t rec);
    void storeLeaf(std::vector<Step>& path, uint32_t page, const uint8_t* was, bool lastChanged);
    bool removeDecoded(const std::string& key, uint32_t rec);
    void storeUp(std::vector<Step>& path, uint32_t page, Node node);
    void setRoot(uint32_t page);
    void relinkLeft(uint32_t page, uint32_t left, bool leaf);
    [[noreturn]] void damaged(const std::string& problem) const;
    uint32_t maxSteps() const;

    CdxFile& file_;
    uint32_t header_;
    TagInfo info_;
    uint8_t pad_;
    // Kept between inserts so that they keep their memory.
    LeafSpot spot_;
    std::vector<Step> insertPath_;
    std::string insertKey_;
    LeafKeys leafKeys_;
    // The place right after the key this tag last put in a leaf, and that leaf's page as the insert left
    // it. Records added in key order (a run of equal keys, each with the next record number, as most
    // appends bring) each go in there without a search of the leaf, for as long as the page is
    // byte for byte what the last insert left: whoever else changed it (another process, another tag
    // operation, a split) makes the next insert search again.
    struct LastInsert {
        uint32_t leaf = 0;  // none
        LeafSpot next;
        std::array<uint8_t, kPageSize> page{};
    };
    LastInsert last_;

public:
    // Leaf pages searched for an insert's place (for measuring).
    uint64_t leafSearches = 0;
};

}  // namespace xbase::cdx
