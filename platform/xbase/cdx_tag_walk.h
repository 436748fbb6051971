#pragma once
// A walk of one tag's whole tree that checks its structure and gives its entries along the chain of
// leaves, decoding each page once for both, with reads of its own: the walks of several tags of one
// file may run on threads of their own beside one read session, while nothing in this process changes
// the file and every change is on it (CdxFile::sync).
//
// The structure is checked as CdxTag::checkStructure checks it, level by level from the root: each
// level's pages linked left to right, each interior entry equal to its child's last key. The level of
// the leaves is walked as the chain asks for its entries; where the chain leaves that level's order (a
// damaged link), it goes on by reading its pages apart. Problems are named as a walk of the tag
// names them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_file.h"
#include "platform/xbase/cdx_node.h"

namespace xbase::cdx {

// Where a tag lies in its file, read under the session before a walk starts.
struct TagPlace {
    std::string name;
    uint32_t header = 0;
    int keyLen = 0;
    uint8_t pad = 0;
};

class TagWalk {
public:
    TagWalk(const CdxFile& file, TagPlace place);

    // Reads the root from the tag's header and checks the levels above the leaves.
    void start();
    // The next entry along the chain of leaves (the first on the first call); false past the last.
    // Throws IndexError where the chain cannot be followed, as a walk of the tag does.
    bool next(std::string_view& key, uint32_t& rec);
    // A structure problem is known already: what next() gives tells nothing more then.
    bool broken() const { return !problems_.empty(); }
    // Checks what the chain left unread and gives the structure problems (none when sound).
    const std::vector<std::string>& finish();
    // The pages of the tree the check read, each once.
    const std::vector<uint32_t>& pages() const { return pages_; }

private:
    // Pages read a piece at a time: pieces grow while the pages asked for go on up the file, as the
    // leaves of a built tag do.
    class Reader {
    public:
        explicit Reader(const CdxFile& file) : file_(file) {}
        const uint8_t* page(uint32_t offset, const std::string& tag);

    private:
        const CdxFile& file_;
        std::vector<uint8_t> buf_;
        uint64_t start_ = 0;
        size_t len_ = 0;
        size_t piece_ = 0;
    };
    // A page a parent points at, with the key it says its subtree ends with (kept in a level's keys).
    struct Child {
        uint32_t page;
        uint32_t parent;  // kNone for the root
        uint32_t rec;
    };

    [[noreturn]] void damaged(const std::string& problem) const;
    uint32_t maxSteps() const { return size_ / kPageSize + 1; }
    const uint8_t* raw(uint32_t page);
    bool decode(uint32_t page, const uint8_t* raw, LeafKeys& leaf, Node& interior) const;
    bool stepLevel();
    void walkLevels(bool stopAtLeaves);
    uint32_t leftmostLeaf();
    bool enter(uint32_t page);

    const CdxFile& file_;
    const TagPlace place_;
    const uint32_t size_;
    Reader reader_;
    uint32_t root_ = 0;
    std::vector<std::string> problems_;
    std::vector<uint32_t> pages_;

    // The structure walk: the level it is in and the next one.
    std::vector<Child> level_, below_;
    std::string levelKeys_, belowKeys_;
    size_t at_ = 0;          // the level's next page
    uint32_t prev_ = kNone;  // the level's page walked last
    int depth_ = 0;
    bool separatorsOnly_ = false;  // the level below the deepest one walked
    bool leafLevel_ = false;       // the level the chain walks along with the structure
    bool structureDone_ = false;
    LeafKeys leaf_;  // the level's page walked last, when a leaf
    uint32_t leafRight_ = kNone;
    Node node_;

    // The chain of leaves.
    bool chainStarted_ = false, chainEnded_ = false;
    bool together_ = true;  // the chain is where the structure walk is
    const LeafKeys* cur_ = nullptr;
    uint32_t curRight_ = kNone;
    size_t entry_ = 0;
    uint32_t hops_ = 0;
    LeafKeys apart_;  // a leaf the chain reads apart from the structure walk
    Node chainNode_;
};

}  // namespace xbase::cdx
