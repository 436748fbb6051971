#include "platform/xbase/cdx_tag_walk.h"

#include <algorithm>
#include <utility>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

constexpr int kMaxDepth = 32;  // as a walk of the tag allows
constexpr size_t kLeastPiece = 8 * kPageSize;
constexpr size_t kMostPiece = 256 * 1024;

bool leafAttr(const uint8_t* raw) {
    const uint16_t attr = getLe16(raw);
    return (attr & kAttrLeaf) && attr <= 3;
}

}  // namespace

const uint8_t* TagWalk::Reader::page(uint32_t offset, const std::string& tag) {
    if (offset >= start_ && uint64_t(offset) + kPageSize <= start_ + len_)
        return buf_.data() + (offset - start_);
    // Onward from the piece held (past a few pages of other trees at most): a larger piece next.
    const bool onward = len_ > 0 && offset >= start_ + len_ && offset < start_ + len_ + piece_;
    piece_ = onward ? std::min(piece_ * 2, kMostPiece) : kLeastPiece;
    const size_t want = size_t(std::min<uint64_t>(piece_, uint64_t(file_.fileSize()) - offset));
    if (buf_.size() < want)
        buf_.resize(std::max(want, std::min(buf_.size() * 2, kMostPiece)));
    len_ = 0;
    const size_t got = file_.readDirect(offset, buf_.data(), want);
    if (got < kPageSize)
        throw IndexError(file_.path(), tag, "the index file is truncated");
    start_ = offset;
    len_ = got / kPageSize * kPageSize;
    return buf_.data();
}

TagWalk::TagWalk(const CdxFile& file, TagPlace place)
    : file_(file), place_(std::move(place)), size_(file.fileSize()), reader_(file) {}

void TagWalk::damaged(const std::string& problem) const {
    throw IndexError(file_.path(), place_.name, problem);
}

// A page of the tree, after the look a fetch of it takes at where it lies.
const uint8_t* TagWalk::raw(uint32_t page) {
    if (page >= place_.header && page < place_.header + kHeaderSize)
        damaged("a tree pointer points into its own header");
    if (page < kHeaderSize)
        damaged("a tree pointer points into the file header");
    if (page % kPageSize != 0 || size_ < kPageSize || page > size_ - kPageSize)
        damaged("page pointer " + std::to_string(page) + " lies outside the file");
    return reader_.page(page, place_.name);
}

// A leaf goes into `leaf` (true), an interior node into `interior`; anything else is named.
bool TagWalk::decode(uint32_t page, const uint8_t* raw, LeafKeys& leaf, Node& interior) const {
    if (leafAttr(raw) && leaf.unpack(raw, place_.keyLen, place_.pad))
        return true;
    std::string problem;
    if (!decodeNode(raw, place_.keyLen, place_.pad, interior, problem))
        damaged(problem + " at offset " + std::to_string(page));
    if (interior.isLeaf())  // unpacked where decoded: never
        damaged("leaf node with an impossible key layout at offset " + std::to_string(page));
    return false;
}

void TagWalk::start() {
    try {
        if (size_ < kPageSize || place_.header > size_ - kPageSize)
            damaged("page pointer " + std::to_string(place_.header) + " lies outside the file");
        root_ = getLe32(reader_.page(place_.header, place_.name) + kHdrRoot);
    } catch (const IndexError& e) {
        problems_.push_back(e.problem());
        structureDone_ = true;
        return;
    }
    level_.push_back({root_, kNone, 0});
    walkLevels(true);
}

// The level's next page: its separator in its parent and its left link checked, its children kept for
// the level below. True when it is a leaf (in leaf_ then).
bool TagWalk::stepLevel() {
    const size_t i = at_++;
    const Child c = level_[i];
    const uint8_t* r = raw(c.page);
    pages_.push_back(c.page);
    const uint32_t left = getLe32(r + 4);
    const uint32_t right = getLe32(r + 8);
    const bool leaf = decode(c.page, r, leaf_, node_);
    if (c.parent != kNone) {
        const std::string_view separator(levelKeys_.data() + i * size_t(place_.keyLen),
                                         size_t(place_.keyLen));
        const bool same = leaf ? leaf_.size() > 0 && leaf_.key(leaf_.size() - 1) == separator &&
                                     leaf_.rec(leaf_.size() - 1) == c.rec
                               : !node_.entries.empty() && node_.entries.back().key == separator &&
                                     node_.entries.back().rec == c.rec;
        if (!same)
            problems_.push_back("separator differs from its child's last key at offset " +
                                std::to_string(c.parent));
    }
    if (separatorsOnly_)
        return leaf;
    if (left != prev_ && !(prev_ == kNone && left == 0))
        problems_.push_back("broken left link at offset " + std::to_string(c.page));
    prev_ = c.page;
    if (leaf) {
        leafRight_ = right;
        return true;
    }
    for (const auto& e : node_.entries) {
        below_.push_back({e.child, c.page, e.rec});
        belowKeys_.append(e.key);
    }
    if (below_.size() > maxSteps())
        damaged("the tree refers to more pages than the file holds");
    return false;
}

// Walks the levels on from where the structure walk stands; with `stopAtLeaves`, stops in front of
// the first level that starts with a leaf, which the chain then walks.
void TagWalk::walkLevels(bool stopAtLeaves) {
    try {
        while (!level_.empty()) {
            if (depth_ >= kMaxDepth) {
                // Below the deepest level walked: its children's separators are all that is checked.
                separatorsOnly_ = true;
                while (at_ < level_.size())
                    stepLevel();
                break;
            }
            if (stopAtLeaves && at_ == 0 && leafAttr(raw(level_[0].page))) {
                leafLevel_ = true;
                return;
            }
            while (at_ < level_.size())
                stepLevel();
            level_.swap(below_);
            levelKeys_.swap(belowKeys_);
            below_.clear();
            belowKeys_.clear();
            at_ = 0;
            prev_ = kNone;
            ++depth_;
            leafLevel_ = false;
            if (problems_.size() > 20)
                break;
        }
    } catch (const IndexError& e) {
        problems_.push_back(e.problem());
    }
    structureDone_ = true;
}

// Where the chain starts: the first child at every level from the root down.
uint32_t TagWalk::leftmostLeaf() {
    uint32_t page = root_;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const uint8_t* r = raw(page);
        if (leafAttr(r))
            return page;
        std::string problem;
        if (!decodeNode(r, place_.keyLen, place_.pad, chainNode_, problem))
            damaged(problem + " at offset " + std::to_string(page));
        if (chainNode_.entries.empty())
            damaged("empty interior node at offset " + std::to_string(page));
        page = chainNode_.entries.front().child;
    }
    damaged("the tree is deeper than possible (a loop of pages)");
}

// The chain comes to `page`: the structure walk's next page when the two agree, else read apart.
// False when the structure walk failed there (what it found stands instead).
bool TagWalk::enter(uint32_t page) {
    entry_ = 0;
    if (together_ && leafLevel_ && !structureDone_ && at_ < level_.size() && level_[at_].page == page) {
        bool leaf = false;
        try {
            leaf = stepLevel();
        } catch (const IndexError& e) {
            problems_.push_back(e.problem());
            structureDone_ = true;
            return false;
        }
        if (!leaf)
            damaged("a leaf's sibling is not a leaf");
        cur_ = &leaf_;
        curRight_ = leafRight_;
        return true;
    }
    together_ = false;
    const uint8_t* r = raw(page);
    const uint32_t right = getLe32(r + 8);
    if (!decode(page, r, apart_, chainNode_))
        damaged("a leaf's sibling is not a leaf");
    cur_ = &apart_;
    curRight_ = right;
    return true;
}

bool TagWalk::next(std::string_view& key, uint32_t& rec) {
    if (chainEnded_)
        return false;
    if (!chainStarted_) {
        chainStarted_ = true;
        if (!enter(leftmostLeaf())) {
            chainEnded_ = true;
            return false;
        }
    }
    for (;;) {
        if (entry_ < cur_->size()) {
            key = cur_->key(entry_);
            rec = cur_->rec(entry_);
            ++entry_;
            return true;
        }
        if (curRight_ == kNone || curRight_ == 0) {
            chainEnded_ = true;
            return false;
        }
        if (++hops_ > maxSteps())
            damaged("the chain of leaves loops");
        if (!enter(curRight_)) {
            chainEnded_ = true;
            return false;
        }
    }
}

const std::vector<std::string>& TagWalk::finish() {
    if (!structureDone_)
        walkLevels(false);
    return problems_;
}

}  // namespace xbase::cdx
