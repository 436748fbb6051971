#include "platform/xbase/cdx_tag.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

constexpr int kMaxDepth = 32;  // far more levels than 2^32 keys can need

// Pages a bulk build writes before it lets them go to the file: what it holds stays small.
constexpr uint32_t kBuildWriteBackPages = 256;

// The keys of a vector, one by one.
class VectorKeys : public SortedKeys {
public:
    explicit VectorKeys(const std::vector<Entry>& entries) : entries_(entries) {}
    bool next(std::string_view& key, uint32_t& rec) override {
        if (at_ == entries_.size())
            return false;
        key = entries_[at_].key;
        rec = entries_[at_].rec;
        ++at_;
        return true;
    }

private:
    const std::vector<Entry>& entries_;
    size_t at_ = 0;
};

struct Less {
    bool operator()(const Entry& e, const std::pair<std::string_view, uint32_t>& t) const {
        return compareEntry(e.key, e.rec, t.first, t.second) < 0;
    }
    bool operator()(const std::pair<std::string_view, uint32_t>& t, const Entry& e) const {
        return compareEntry(t.first, t.second, e.key, e.rec) < 0;
    }
};

size_t lowerBound(const Node& n, std::string_view key, uint32_t rec) {
    return size_t(std::lower_bound(n.entries.begin(), n.entries.end(), std::make_pair(key, rec), Less{}) -
                  n.entries.begin());
}

size_t upperBound(const Node& n, std::string_view key, uint32_t rec) {
    return size_t(std::upper_bound(n.entries.begin(), n.entries.end(), std::make_pair(key, rec), Less{}) -
                  n.entries.begin());
}

// lowerBound over the entries of an encoded interior node.
size_t rawLowerBound(const uint8_t* raw, int keyLen, size_t count, std::string_view key, uint32_t rec) {
    const size_t stride = size_t(keyLen) + 8;
    size_t lo = 0, hi = count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint8_t* e = raw + kNodeHead + mid * stride;
        int c = std::memcmp(e, key.data(), std::min(size_t(keyLen), key.size()));
        if (c == 0 && key.size() != size_t(keyLen))
            c = size_t(keyLen) < key.size() ? -1 : 1;
        const bool less = c < 0 || (c == 0 && getBe32(e + keyLen) < rec);
        if (less)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Asks for every cache line of a page at once: a search reads most of them, one after another, and
// from a page not touched for a while each would otherwise wait for memory in turn.
void prefetchPage(const uint8_t* page) {
    for (size_t i = 0; i < kPageSize; i += 64)
        __builtin_prefetch(page + i);
}

Entry separatorOf(const Node& n, uint32_t page) {
    Entry e;
    e.key = n.entries.back().key;
    e.rec = n.entries.back().rec;
    e.child = page;
    return e;
}

}  // namespace

CdxTag::CdxTag(CdxFile& file, uint32_t headerOffset, const std::string& name, KeyType type)
    : file_(file), header_(headerOffset), pad_(padByte(type)) {
    info_.name = name;
    info_.type = type;
    if (headerOffset % kPageSize != 0 || headerOffset + kHeaderSize > file.fileSize())
        damaged("the tag header lies outside the file");
    const uint8_t* h = file.page(headerOffset, name);
    const uint8_t* pool = file.page(headerOffset + kPageSize, name);
    info_.keyLen = getLe16(h + kHdrKeyLen);
    if (info_.keyLen < 1 || info_.keyLen > kMaxKeyLen)
        damaged("impossible key length");
    info_.unique = h[kHdrOptions] & kOptUnique;
    info_.descending = getLe16(h + kHdrOrder) == 1;
    size_t keyPool = getLe16(h + kHdrKeyExprLen);
    size_t forPool = getLe16(h + kHdrForLen);
    if (keyPool > kPageSize)
        damaged("impossible key expression length");
    auto text = [&](size_t from, size_t max) {
        std::string s;
        for (size_t i = from; i < kPageSize && i < from + max && pool[i]; ++i)
            s += char(pool[i]);
        return s;
    };
    info_.keyExpr = text(0, keyPool);
    if (h[kHdrOptions] & kOptFor)
        info_.forExpr = text(keyPool, forPool);
}

uint32_t CdxTag::createHeader(CdxFile& file, const TagInfo& info) {
    if (info.keyLen < 1 || info.keyLen > kMaxKeyLen)
        throw IndexError(file.path(), info.name, "key length must be 1 to 240 bytes");
    size_t keyPool = info.keyExpr.size() + 1, forPool = info.forExpr.size() + 1;
    if (keyPool + forPool > kPageSize)
        throw IndexError(file.path(), info.name, "key and FOR expressions are too long");
    uint32_t offset = file.allocateHeader();
    uint32_t rootPage = file.allocatePage();
    uint8_t* h = file.pageForWrite(offset, info.name);
    putLe32(h + kHdrRoot, rootPage);
    putLe16(h + kHdrKeyLen, uint16_t(info.keyLen));
    h[kHdrOptions] = uint8_t(kOptCompound | kOptCompact | (info.unique ? kOptUnique : 0) |
                             (info.forExpr.empty() ? 0 : kOptFor));
    h[kHdrSignature] = 1;
    putLe16(h + kHdrOrder, info.descending ? 1 : 0);
    putLe16(h + kHdrExprTotal, uint16_t(keyPool + forPool - 1));
    putLe16(h + kHdrForLen, uint16_t(forPool));
    putLe16(h + kHdrKeyExprLen, uint16_t(keyPool));
    uint8_t* pool = file.pageForWrite(offset + kPageSize, info.name);
    std::memcpy(pool, info.keyExpr.data(), info.keyExpr.size());
    std::memcpy(pool + keyPool, info.forExpr.data(), info.forExpr.size());
    Node root;
    root.attr = kAttrRoot | kAttrLeaf;
    file.putNode(rootPage, root, info.keyLen, padByte(info.type), info.name);
    return offset;
}

void CdxTag::damaged(const std::string& problem) const {
    throw IndexError(file_.path(), info_.name, problem);
}

uint32_t CdxTag::maxSteps() const {
    return file_.fileSize() / kPageSize + 1;
}

std::string CdxTag::makeKey(std::string_view raw) const {
    std::string k(raw.substr(0, size_t(info_.keyLen)));
    k.resize(size_t(info_.keyLen), char(pad_));
    return k;
}

uint32_t CdxTag::root() {
    return getLe32(file_.page(header_, info_.name) + kHdrRoot);
}

void CdxTag::setRoot(uint32_t page) {
    putLe32(file_.pageForWrite(header_, info_.name) + kHdrRoot, page);
}

std::shared_ptr<const Node> CdxTag::fetch(uint32_t page) {
    if (page >= header_ && page < header_ + kHeaderSize)
        damaged("a tree pointer points into its own header");
    return file_.node(page, info_.keyLen, pad_, info_.name);
}

uint32_t CdxTag::descend(std::string_view key, uint32_t rec, std::vector<Step>* path, bool decodeLeaf) {
    uint32_t page = root();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        if (!decodeLeaf && page >= kHeaderSize && !(page >= header_ && page < header_ + kHeaderSize)) {
            // Searched on the page itself: interior keys lie side by side there, and the caller reads
            // the leaf's page itself. Anything odd goes the decoding way, which names the damage.
            const uint8_t* raw = file_.page(page, info_.name);
            prefetchPage(raw);
            const uint16_t attr = getLe16(raw);
            const size_t count = getLe16(raw + 2);
            if (attr <= 3 && (attr & kAttrLeaf))
                return page;
            if (attr <= 3 && count > 0 && count <= interiorCapacity(info_.keyLen)) {
                size_t i = std::min(rawLowerBound(raw, info_.keyLen, count, key, rec), count - 1);
                if (path)
                    path->push_back({page, i});
                page = getBe32(raw + kNodeHead + i * (size_t(info_.keyLen) + 8) + size_t(info_.keyLen) + 4);
                continue;
            }
        }
        auto n = fetch(page);
        if (n->isLeaf())
            return page;
        if (n->entries.empty())
            damaged("empty interior node at offset " + std::to_string(page));
        size_t i = std::min(lowerBound(*n, key, rec), n->entries.size() - 1);
        if (path)
            path->push_back({page, i});
        page = n->entries[i].child;
    }
    damaged("the tree is deeper than possible (a loop of pages)");
}

void CdxTag::fill(Position& p, uint32_t leaf, size_t index, const Node& n) {
    p.valid = true;
    p.detached = false;
    p.leaf = leaf;
    p.index = index;
    p.key = n.entries[index].key;
    p.rec = n.entries[index].rec;
    p.version = file_.version();
}

// Lands on entry `index` of `leaf`, or on the first entry of the next non-empty leaf.
bool CdxTag::settleForward(Position& p, uint32_t leaf, size_t index) {
    for (uint32_t steps = 0; steps < maxSteps(); ++steps) {
        auto n = fetch(leaf);
        if (!n->isLeaf())
            damaged("a leaf's sibling is not a leaf");
        if (index < n->entries.size()) {
            fill(p, leaf, index, *n);
            return true;
        }
        if (n->right == kNone || n->right == 0) {
            p.valid = false;
            return false;
        }
        if (++p.hops > maxSteps())
            damaged("the chain of leaves loops");
        leaf = n->right;
        index = 0;
    }
    damaged("the chain of leaves loops");
}

// Lands on entry `index` of `leaf` (SIZE_MAX: its last), or on the last entry of an earlier leaf.
bool CdxTag::settleBackward(Position& p, uint32_t leaf, size_t index) {
    for (uint32_t steps = 0; steps < maxSteps(); ++steps) {
        auto n = fetch(leaf);
        if (!n->isLeaf())
            damaged("a leaf's sibling is not a leaf");
        if (!n->entries.empty()) {
            fill(p, leaf, std::min(index, n->entries.size() - 1), *n);
            return true;
        }
        if (n->left == kNone || n->left == 0) {
            p.valid = false;
            return false;
        }
        if (++p.hops > maxSteps())
            damaged("the chain of leaves loops");
        leaf = n->left;
        index = SIZE_MAX;
    }
    damaged("the chain of leaves loops");
}

bool CdxTag::first(Position& p) {
    p.hops = 0;
    return settleForward(p, descend({}, 0, nullptr), 0);
}

bool CdxTag::last(Position& p) {
    p.hops = 0;
    uint32_t page = root();
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        auto n = fetch(page);
        if (n->isLeaf())
            return settleBackward(p, page, SIZE_MAX);
        if (n->entries.empty())
            damaged("empty interior node at offset " + std::to_string(page));
        page = n->entries.back().child;
    }
    damaged("the tree is deeper than possible (a loop of pages)");
}

bool CdxTag::seekGE(std::string_view key, uint32_t rec, Position& p) {
    p.hops = 0;
    const uint32_t leaf = descend(key, rec, nullptr, false);
    // A leaf not held decoded is searched on its page: a seek that lands inside it decodes nothing.
    if (key.size() == size_t(info_.keyLen) && !file_.hasNode(leaf) &&
        findInLeaf(file_.page(leaf, info_.name), info_.keyLen, pad_, key, rec, spot_) &&
        spot_.index < spot_.count) {
        p.valid = true;
        p.detached = false;
        p.leaf = leaf;
        p.index = spot_.index;
        p.key = spot_.following;
        p.rec = spot_.followingRec;
        p.version = file_.version();
        return true;
    }
    return settleForward(p, leaf, lowerBound(*fetch(leaf), key, rec));
}

bool CdxTag::seekLE(std::string_view key, uint32_t rec, Position& p) {
    p.hops = 0;
    uint32_t leaf = descend(key, rec, nullptr, false);
    size_t i = upperBound(*fetch(leaf), key, rec);
    if (i > 0)
        return settleBackward(p, leaf, i - 1);
    auto n = fetch(leaf);
    if (n->left == kNone || n->left == 0) {
        p.valid = false;
        return false;
    }
    ++p.hops;
    return settleBackward(p, n->left, SIZE_MAX);
}

bool CdxTag::next(Position& p) {
    if (!p.valid)
        return false;
    if (p.detached || p.version != file_.version()) {
        // The tree changed since: find the place again by key.
        std::string key = p.key;
        uint32_t rec = p.rec, hops = p.hops;
        bool found = seekGE(key, rec, p);
        p.hops = hops;
        if (!found)
            return false;
        if (p.key != key || p.rec != rec)
            return true;
    }
    return settleForward(p, p.leaf, p.index + 1);
}

bool CdxTag::prior(Position& p) {
    if (!p.valid)
        return false;
    if (p.detached || p.version != file_.version()) {
        std::string key = p.key;
        uint32_t rec = p.rec, hops = p.hops;
        bool found = seekLE(key, rec, p);
        p.hops = hops;
        if (!found)
            return false;
        if (p.key != key || p.rec != rec)
            return true;
    }
    if (p.index > 0)
        return settleBackward(p, p.leaf, p.index - 1);
    auto n = fetch(p.leaf);
    if (n->left == kNone || n->left == 0) {
        p.valid = false;
        return false;
    }
    if (++p.hops > maxSteps())
        damaged("the chain of leaves loops");
    return settleBackward(p, n->left, SIZE_MAX);
}

bool CdxTag::insert(std::string_view rawKey, uint32_t rec) {
    std::string& key = insertKey_;
    key.assign(rawKey.substr(0, size_t(info_.keyLen)));
    key.resize(size_t(info_.keyLen), char(pad_));
    if (info_.unique) {
        Position p;
        if (seekGE(key, 0, p) && p.key == key)
            return false;
    }
    std::vector<Step>& path = insertPath_;
    path.clear();
    uint32_t leaf = descend(key, rec, &path, false);
    bool present = false;
    // A leaf short of room for the key even where it shares nothing with its neighbours (as every leaf
    // of a fresh build is) is not searched for a place on its page first: it is written anew at once.
    const bool roomy =
        file_.hasNode(leaf) || leafMayTake(file_.page(leaf, info_.name), info_.keyLen, pad_, key, rec);
    if (roomy && insertInPlace(path, leaf, key, rec, present))
        return true;
    if (present)
        return false;
    // The leaf is full (or packed another way): its page is written anew from its keys, split in two
    // when they no longer fit, with no decoding into entries. A page that is not a sound leaf goes the
    // decoding way, which names the damage.
    const uint8_t* raw = file_.page(leaf, info_.name);
    if (leafKeys_.unpack(raw, info_.keyLen, pad_)) {
        const size_t i = leafKeys_.lowerBound(key, rec);
        if (i < leafKeys_.size() && leafKeys_.key(i) == key && leafKeys_.rec(i) == rec)
            return false;
        const bool last = i == leafKeys_.size();
        leafKeys_.insert(i, key, rec);
        storeLeaf(path, leaf, raw, last);
        return true;
    }
    Node n = file_.takeNode(leaf, info_.keyLen, pad_, info_.name);
    size_t i = lowerBound(n, key, rec);
    if (i < n.entries.size() && n.entries[i].key == key && n.entries[i].rec == rec) {
        file_.returnNode(leaf, std::move(n));
        return false;
    }
    Entry e;
    e.key = key;
    e.rec = rec;
    n.entries.insert(n.entries.begin() + std::ptrdiff_t(i), std::move(e));
    storeUp(path, leaf, std::move(n));
    return true;
}

// Most inserts fit their leaf: the page takes the key where it goes and the other keys' bytes stay
// where they are. A leaf held decoded is changed alike; one that is not is searched on its page, not
// decoded. False when the key needs a full encoding of the node (or the page is not sound: the full
// path reports that); `present` when the entry is there already.
bool CdxTag::insertInPlace(std::vector<Step>& path, uint32_t leaf, const std::string& key, uint32_t rec,
                           bool& present) {
    if (file_.hasNode(leaf)) {
        auto cached = fetch(leaf);
        const auto& entries = cached->entries;
        const size_t i = lowerBound(*cached, key, rec);
        if (i < entries.size() && entries[i].key == key && entries[i].rec == rec) {
            present = true;
            return false;
        }
        std::string_view previous = i > 0 ? std::string_view(entries[i - 1].key) : std::string_view();
        std::string_view following =
            i < entries.size() ? std::string_view(entries[i].key) : std::string_view();
        uint8_t* page = file_.pageForPatch(leaf, info_.name);
        if (!insertIntoLeaf(page, info_.keyLen, pad_, i, key, rec, previous, following))
            return false;
        const bool last = i == entries.size();
        cached.reset();
        Node& n = file_.nodeForPatch(leaf, info_.keyLen, info_.name);
        n.entries.insert(n.entries.begin() + std::ptrdiff_t(i), Entry{key, rec, 0});
        if (last)
            raiseSeparators(path, key, rec);
        return true;
    }
    const uint8_t* raw = file_.page(leaf, info_.name);
    const bool follows = followsLastInsert(leaf, raw, key, rec);
    if (!follows) {
        ++leafSearches;
        if (!findInLeaf(raw, info_.keyLen, pad_, key, rec, spot_))
            return false;
        if (spot_.present) {
            present = true;
            return false;
        }
    }
    const LeafSpot& spot = follows ? last_.next : spot_;
    uint8_t* page = file_.pageForPatch(leaf, info_.name);
    LeafLayout after;
    if (!insertIntoLeaf(page, info_.keyLen, pad_, spot.index, key, rec, spot.previous, spot.following,
                        &spot.layout, &after)) {
        last_.leaf = 0;
        return false;
    }
    const bool atEnd = spot.index == spot.count;
    rememberInsert(leaf, page, spot, key, rec, after);
    if (atEnd)
        raiseSeparators(path, key, rec);
    return true;
}

// Whether (key, rec) goes right after the key the last insert put in `leaf` (found by a descent just
// now), with the page still exactly as that insert left it: then where it goes, and its neighbours,
// are known without a search.
bool CdxTag::followsLastInsert(uint32_t leaf, const uint8_t* page, std::string_view key, uint32_t rec) const {
    if (last_.leaf != leaf)
        return false;
    const LeafSpot& next = last_.next;
    auto below = [&](std::string_view a, uint32_t aRec, std::string_view b, uint32_t bRec) {
        const int c = std::memcmp(a.data(), b.data(), size_t(info_.keyLen));
        return c < 0 || (c == 0 && aRec < bRec);
    };
    if (!below(next.previous, next.previousRec, key, rec))
        return false;
    if (next.index < next.count && !below(key, rec, next.following, next.followingRec))
        return false;
    return std::memcmp(page, last_.page.data(), kPageSize) == 0;
}

// After (key, rec) went in as entry `spot.index` of `leaf`: the place right after it, between it and the
// same following key, on the page as it now is.
void CdxTag::rememberInsert(uint32_t leaf, const uint8_t* page, const LeafSpot& spot, const std::string& key,
                            uint32_t rec, const LeafLayout& after) {
    LeafSpot& next = last_.next;
    if (&spot != &next) {
        next.following = spot.following;
        next.followingRec = spot.followingRec;
    }
    next.index = spot.index + 1;
    next.count = spot.count + 1;
    next.present = false;
    next.previous = key;
    next.previousRec = rec;
    next.layout = after;
    std::memcpy(last_.page.data(), page, kPageSize);
    last_.leaf = leaf;
}

// A leaf's last key grew to (key, rec): the separators that name it follow, up to the first ancestor
// where it is not the last entry.
void CdxTag::raiseSeparators(std::vector<Step>& path, std::string_view key, uint32_t rec) {
    const size_t stride = size_t(info_.keyLen) + 8;
    while (!path.empty()) {
        Step up = path.back();
        path.pop_back();
        const uint8_t* raw = file_.page(up.page, info_.name);
        const uint8_t* e = raw + kNodeHead + up.index * stride;
        if (std::memcmp(e, key.data(), size_t(info_.keyLen)) == 0 && getBe32(e + info_.keyLen) == rec)
            return;
        const bool last = up.index + 1 == getLe16(raw + 2);
        setInteriorKey(file_.pageForPatch(up.page, info_.name), info_.keyLen, up.index, key, rec);
        if (file_.hasNode(up.page)) {
            Entry& cached = file_.nodeForPatch(up.page, info_.keyLen, info_.name).entries.at(up.index);
            cached.key = key;
            cached.rec = rec;
        }
        if (!last)
            return;
    }
}

// Writes the leaf at `page` anew from leafKeys_ (its keys after a change; `was` is its page before) and
// carries the change up the path: a new last key to the separators above, or a split to the parent,
// which takes the new leaf's entry on its page when it has room.
void CdxTag::storeLeaf(std::vector<Step>& path, uint32_t page, const uint8_t* was, bool lastChanged) {
    const int keyLen = info_.keyLen;
    const uint16_t attr = getLe16(was);
    const uint32_t left = getLe32(was + 4), right = getLe32(was + 8);
    const LeafKeys& keys = leafKeys_;
    const size_t n = keys.size();
    if (keys.fits(0, n)) {
        keys.write(0, n, file_.pageForWrite(page, info_.name), attr, left, right);
        if (lastChanged && n > 0)
            raiseSeparators(path, keys.key(n - 1), keys.rec(n - 1));
        return;
    }
    // Split in two; try the middle first and move the cut until both halves fit.
    size_t cut = n / 2;
    for (size_t attempt = 0;; ++attempt) {
        const bool leftFits = keys.fits(0, cut);
        if (leftFits && keys.fits(cut, n))
            break;
        cut = leftFits ? cut + 1 : cut - 1;
        if (cut == 0 || cut >= n || attempt == n)
            damaged("a key does not fit an index page");
    }
    const uint16_t leafAttr = uint16_t(attr & ~kAttrRoot);
    const uint32_t newPage = file_.allocatePage();
    if (right != kNone && right != 0)
        relinkLeft(right, newPage, true);
    keys.write(cut, n, file_.pageForWrite(newPage, info_.name), leafAttr, page, right);
    keys.write(0, cut, file_.pageForWrite(page, info_.name), leafAttr, left, newPage);
    Entry leftSep{std::string(keys.key(cut - 1)), keys.rec(cut - 1), page};
    Entry rightSep{std::string(keys.key(n - 1)), keys.rec(n - 1), newPage};
    if ((attr & kAttrRoot) || path.empty()) {
        Node top;
        top.attr = kAttrRoot;
        top.entries.push_back(std::move(leftSep));
        top.entries.push_back(std::move(rightSep));
        const uint32_t topPage = file_.allocatePage();
        file_.putNode(topPage, std::move(top), keyLen, pad_, info_.name);
        setRoot(topPage);
        return;
    }
    const Step up = path.back();
    path.pop_back();
    const uint8_t* raw = file_.page(up.page, info_.name);
    const uint16_t upAttr = getLe16(raw);
    const size_t count = getLe16(raw + 2);
    const size_t stride = size_t(keyLen) + 8;
    if (upAttr <= 3 && !(upAttr & kAttrLeaf) && up.index < count && count < interiorCapacity(keyLen) &&
        getBe32(raw + kNodeHead + up.index * stride + size_t(keyLen) + 4) == page) {
        uint8_t* p = file_.pageForWrite(up.page, info_.name);
        setInteriorKey(p, keyLen, up.index, leftSep.key, leftSep.rec);
        insertInteriorEntry(p, keyLen, up.index + 1, rightSep.key, rightSep.rec, newPage);
        if (up.index + 1 == count)
            raiseSeparators(path, rightSep.key, rightSep.rec);
        return;
    }
    // A full parent splits too: the decoded way, which also names a damaged one.
    Node parent = *fetch(up.page);
    if (up.index >= parent.entries.size() || parent.entries[up.index].child != page)
        damaged("an interior node does not point to its child at offset " + std::to_string(up.page));
    parent.entries[up.index] = std::move(leftSep);
    parent.entries.insert(parent.entries.begin() + std::ptrdiff_t(up.index) + 1, std::move(rightSep));
    storeUp(path, up.page, std::move(parent));
}

// Writes `node` back at `page` and carries the consequences up the path: splits of nodes that no longer
// fit, and separators that must follow a changed last key.
void CdxTag::storeUp(std::vector<Step>& path, uint32_t page, Node node) {
    const int keyLen = info_.keyLen;
    for (;;) {
        const bool carry = !path.empty() && !node.entries.empty();
        Entry sep = carry ? separatorOf(node, page) : Entry{};
        // putNode moves the node only when it stores it.
        bool fits = (node.isLeaf() || node.entries.size() <= interiorCapacity(keyLen)) &&
                    file_.putNode(page, std::move(node), keyLen, pad_, info_.name);
        if (fits) {
            if (!carry)
                return;
            Step up = path.back();
            path.pop_back();
            Node parent = file_.takeNode(up.page, keyLen, pad_, info_.name);
            Entry& cur = parent.entries[up.index];
            if (cur.key == sep.key && cur.rec == sep.rec) {
                file_.returnNode(up.page, std::move(parent));
                return;
            }
            cur = std::move(sep);
            page = up.page;
            node = std::move(parent);
            continue;
        }
        // Split in two; try the middle first and move the cut until both halves fit.
        const bool wasRoot = node.isRoot();
        node.attr = uint16_t(node.attr & ~kAttrRoot);
        const size_t n = node.entries.size();
        size_t cut = n / 2;
        if (node.isLeaf()) {
            const std::span<const Entry> all(node.entries);
            for (size_t attempt = 0; attempt <= n; ++attempt) {
                const bool leftFits = leafFits(all.first(cut), keyLen, pad_);
                if (leftFits && leafFits(all.subspan(cut), keyLen, pad_))
                    break;
                cut = leftFits ? cut + 1 : cut - 1;
                if (cut == 0 || cut >= n)
                    damaged("a key does not fit an index page");
            }
        }
        Node right;
        right.attr = node.attr;
        right.entries.assign(std::make_move_iterator(node.entries.begin() + std::ptrdiff_t(cut)),
                             std::make_move_iterator(node.entries.end()));
        node.entries.erase(node.entries.begin() + std::ptrdiff_t(cut), node.entries.end());
        const uint32_t newPage = file_.allocatePage();
        right.left = page;
        right.right = node.right;
        if (node.right != kNone && node.right != 0)
            relinkLeft(node.right, newPage, node.isLeaf());
        node.right = newPage;
        Entry leftSep = separatorOf(node, page);
        Entry rightSep = separatorOf(right, newPage);
        file_.putNode(page, std::move(node), keyLen, pad_, info_.name);
        file_.putNode(newPage, std::move(right), keyLen, pad_, info_.name);
        if (wasRoot || path.empty()) {
            Node top;
            top.attr = kAttrRoot;
            top.entries = {std::move(leftSep), std::move(rightSep)};
            uint32_t topPage = file_.allocatePage();
            file_.putNode(topPage, top, keyLen, pad_, info_.name);
            setRoot(topPage);
            return;
        }
        Step up = path.back();
        path.pop_back();
        Node parent = *fetch(up.page);
        parent.entries[up.index] = std::move(leftSep);
        parent.entries.insert(parent.entries.begin() + std::ptrdiff_t(up.index) + 1, std::move(rightSep));
        page = up.page;
        node = std::move(parent);
    }
}

// The node at `page` takes `left` as its left sibling: four bytes of its page (and the node, when held
// decoded), with no decoding and encoding of the whole node. A page that is no node of the same level is
// damage.
void CdxTag::relinkLeft(uint32_t page, uint32_t left, bool leaf) {
    if (page < kHeaderSize || (page >= header_ && page < header_ + kHeaderSize))
        damaged("a sibling pointer points into a header");
    const uint16_t attr = getLe16(file_.page(page, info_.name));
    if (attr > 3 || bool(attr & kAttrLeaf) != leaf)
        damaged("a node's sibling at offset " + std::to_string(page) + " is not a node of its level");
    if (file_.hasNode(page))
        file_.nodeForPatch(page, info_.keyLen, info_.name).left = left;
    putLe32(file_.pageForPatch(page, info_.name) + 4, left);
}

bool CdxTag::remove(std::string_view rawKey, uint32_t rec) {
    const std::string key = makeKey(rawKey);
    std::vector<Step>& path = insertPath_;
    path.clear();
    const uint32_t page = descend(key, rec, &path, false);
    // Most removals leave the other keys' bytes where they are on the page. A leaf that keeps other
    // keys is otherwise written anew from them, with no decoding into entries; an emptied leaf leaves
    // the tree the decoding way, as does a page that is not a sound leaf (which names the damage).
    if (!findInLeaf(file_.page(page, info_.name), info_.keyLen, pad_, key, rec, spot_))
        return removeDecoded(key, rec);
    if (!spot_.present)
        return false;
    if (spot_.count == 1 && !path.empty())
        return removeDecoded(key, rec);
    const bool last = spot_.index + 1 == spot_.count;
    uint8_t* raw = file_.pageForWrite(page, info_.name);
    if (removeFromLeaf(raw, info_.keyLen, pad_, spot_)) {
        if (last && spot_.count > 1)
            raiseSeparators(path, spot_.previous, spot_.previousRec);
        return true;
    }
    if (!leafKeys_.unpack(raw, info_.keyLen, pad_))
        return removeDecoded(key, rec);
    leafKeys_.erase(spot_.index);
    storeLeaf(path, page, raw, last);
    return true;
}

bool CdxTag::removeDecoded(const std::string& key, uint32_t rec) {
    std::vector<Step> path;
    uint32_t page = descend(key, rec, &path);
    Node node = file_.takeNode(page, info_.keyLen, pad_, info_.name);
    size_t i = lowerBound(node, key, rec);
    if (i >= node.entries.size() || node.entries[i].key != key || node.entries[i].rec != rec) {
        file_.returnNode(page, std::move(node));
        return false;
    }
    node.entries.erase(node.entries.begin() + std::ptrdiff_t(i));
    const int keyLen = info_.keyLen;
    // An emptied node leaves the tree (unless it is the root); its parent loses the entry for it.
    while (node.entries.empty() && !path.empty()) {
        if (node.left != kNone && node.left != 0) {
            Node l = file_.takeNode(node.left, keyLen, pad_, info_.name);
            l.right = node.right;
            file_.putNode(node.left, std::move(l), keyLen, pad_, info_.name);
        }
        if (node.right != kNone && node.right != 0) {
            Node r = file_.takeNode(node.right, keyLen, pad_, info_.name);
            r.left = node.left;
            file_.putNode(node.right, std::move(r), keyLen, pad_, info_.name);
        }
        file_.freePage(page);
        Step up = path.back();
        path.pop_back();
        node = file_.takeNode(up.page, keyLen, pad_, info_.name);
        node.entries.erase(node.entries.begin() + std::ptrdiff_t(up.index));
        page = up.page;
    }
    if (node.entries.empty() && !node.isLeaf())
        node.attr = kAttrRoot | kAttrLeaf;  // the tree is empty
    storeUp(path, page, std::move(node));
    return true;
}

void CdxTag::clear() {
    const uint32_t top = root();
    std::vector<uint32_t> level{top}, doomed;
    for (int depth = 0; depth < kMaxDepth && !level.empty(); ++depth) {
        std::vector<uint32_t> below;
        for (uint32_t page : level) {
            auto n = fetch(page);
            if (page != top)
                doomed.push_back(page);
            if (n->isLeaf())
                continue;
            for (const auto& e : n->entries)
                below.push_back(e.child);
            if (below.size() > maxSteps())
                damaged("the tree refers to more pages than the file holds");
        }
        level = std::move(below);
    }
    if (!level.empty())
        damaged("the tree is deeper than possible (a loop of pages)");
    std::sort(doomed.begin(), doomed.end());  // a damaged tree may name a page twice
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    for (uint32_t page : doomed)
        file_.freePage(page);
    Node empty;
    empty.attr = kAttrRoot | kAttrLeaf;
    file_.putNode(top, std::move(empty), info_.keyLen, pad_, info_.name);
}

bool CdxTag::build(const std::vector<Entry>& sorted, const Progress& progress) {
    VectorKeys keys(sorted);
    return build(keys, sorted.size(), progress);
}

// Bottom-up: leaves fill in key order, each as full as it goes, and every node that fills up hands its
// last key to the level above, which fills the same way. One open node per level is all that is held,
// and the pages written go out to the file as they gather: memory stays the same however many keys come.
bool CdxTag::build(SortedKeys& keys, uint64_t total, const Progress& progress) {
    const int keyLen = info_.keyLen;
    const size_t cap = interiorCapacity(keyLen);
    struct Level {
        Node node;
        uint32_t page = 0;
        uint32_t left = kNone;
    };
    std::vector<Level> levels;  // the interior levels, the one above the leaves first
    uint32_t written = 0;
    auto wrote = [&] {
        if (++written % kBuildWriteBackPages == 0)
            file_.writeBack();
    };
    auto closeInterior = [&](Level& lv, uint16_t attr, uint32_t right) {
        lv.node.attr = attr;
        lv.node.left = lv.left;
        lv.node.right = right;
        encodeInterior(lv.node, keyLen, file_.pageForWrite(lv.page, info_.name));
        wrote();
    };
    // A separator for level `l`: a full node there is closed first and its own separator goes up.
    auto raise = [&](size_t l, Entry sep) {
        for (;; ++l) {
            if (l == levels.size()) {
                levels.emplace_back();
                levels.back().page = file_.allocatePage();
                levels.back().node.entries.reserve(cap);
            }
            Level& lv = levels[l];
            if (lv.node.entries.size() < cap) {
                lv.node.entries.push_back(std::move(sep));
                return;
            }
            const uint32_t nextPage = file_.allocatePage();
            closeInterior(lv, 0, nextPage);
            Entry up = separatorOf(lv.node, lv.page);
            lv.left = lv.page;
            lv.page = nextPage;
            lv.node.entries.clear();
            lv.node.entries.push_back(std::move(sep));
            sep = std::move(up);
        }
    };

    LeafPacker leaf(keyLen, pad_);
    uint32_t leafPage = root();
    uint32_t leafLeft = kNone;
    uint64_t done = 0;
    std::string_view key;
    uint32_t rec = 0;
    while (keys.next(key, rec)) {
        if (key.size() != size_t(keyLen))
            damaged("a key of another length than the tag's");
        if (!leaf.add(key, rec)) {
            const uint32_t nextPage = file_.allocatePage();
            leaf.write(file_.pageForWrite(leafPage, info_.name), kAttrLeaf, leafLeft, nextPage);
            wrote();
            raise(0, Entry{leaf.lastKey(), leaf.lastRec(), leafPage});
            leafLeft = leafPage;
            leafPage = nextPage;
            leaf.clear();
            if (!leaf.add(key, rec))
                damaged("a key does not fit an index page");
        }
        if (progress && (done & 0x3FFF) == 0 && !progress(done, total))
            return false;
        ++done;
    }
    // The last node of each level, up to the root.
    if (levels.empty()) {
        leaf.write(file_.pageForWrite(leafPage, info_.name), kAttrRoot | kAttrLeaf, leafLeft, kNone);
        return progress ? progress(total, total) : true;
    }
    leaf.write(file_.pageForWrite(leafPage, info_.name), kAttrLeaf, leafLeft, kNone);
    raise(0, Entry{leaf.lastKey(), leaf.lastRec(), leafPage});
    // A level above exists only where this one split, so the top level holds one node: the root.
    for (size_t l = 0; l < levels.size(); ++l) {
        const bool top = l + 1 == levels.size();
        closeInterior(levels[l], top ? kAttrRoot : 0, kNone);
        if (top) {
            setRoot(levels[l].page);
            break;
        }
        raise(l + 1, separatorOf(levels[l].node, levels[l].page));
    }
    return progress ? progress(total, total) : true;
}

void CdxTag::forEach(const std::function<bool(const std::string& key, uint32_t rec)>& visit) {
    Position p;
    for (bool ok = first(p); ok; ok = next(p))
        if (!visit(p.key, p.rec))
            return;
}

std::vector<std::string> CdxTag::checkStructure(bool leafOrder) {
    std::vector<std::string> problems;
    try {
        // Separators: each interior entry must equal its child's last key; levels linked both ways.
        std::vector<uint32_t> levelPages{root()};
        for (int depth = 0; depth < kMaxDepth && !levelPages.empty(); ++depth) {
            std::vector<uint32_t> below;
            uint32_t prev = kNone;
            for (uint32_t page : levelPages) {
                file_.trimWalk();
                auto n = fetch(page);
                if (n->left != prev && !(prev == kNone && n->left == 0))
                    problems.push_back("broken left link at offset " + std::to_string(page));
                prev = page;
                if (n->isLeaf())
                    continue;
                for (const auto& e : n->entries) {
                    auto child = fetch(e.child);
                    if (child->entries.empty() || child->entries.back().key != e.key ||
                        child->entries.back().rec != e.rec)
                        problems.push_back("separator differs from its child's last key at offset " +
                                           std::to_string(page));
                    below.push_back(e.child);
                }
                if (below.size() > maxSteps())
                    damaged("the tree refers to more pages than the file holds");
            }
            levelPages = std::move(below);
            if (problems.size() > 20)
                break;
        }
        if (!leafOrder)
            return problems;
        // Order along the leaf chain.
        Position p;
        std::string prevKey;
        uint32_t prevRec = 0;
        bool have = false;
        for (bool ok = first(p); ok; ok = next(p)) {
            if ((p.index & 63) == 0)
                file_.trimWalk();
            if (have && compareEntry(prevKey, prevRec, p.key, p.rec) >= 0) {
                problems.push_back("keys out of order at record " + std::to_string(p.rec));
                break;
            }
            prevKey = p.key;
            prevRec = p.rec;
            have = true;
        }
    } catch (const IndexError& e) {
        problems.push_back(e.problem());
    }
    return problems;
}

}  // namespace xbase::cdx
