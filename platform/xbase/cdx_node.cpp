#include "platform/xbase/cdx_node.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace xbase::cdx {

namespace {

int bitsFor(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Eight bytes at a time, like sharedPrefix: character keys often end in long runs of blanks.
int trailCount(std::string_view key, uint8_t pad) {
    const uint64_t pads = 0x0101010101010101ull * pad;
    size_t end = key.size();
    while (end >= 8) {
        uint64_t x;
        std::memcpy(&x, key.data() + end - 8, 8);
        if (x != pads)
            return int(key.size() - end) + std::countl_zero(x ^ pads) / 8;
        end -= 8;
    }
    while (end > 0 && uint8_t(key[end - 1]) == pad)
        --end;
    return int(key.size() - end);
}

// Compares eight bytes at a time: leaves are re-encoded on every change, so this is a hot loop.
int sharedPrefix(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return int(i + size_t(std::countr_zero(x ^ y) / 8));
    }
    while (i < n && a[i] == b[i])
        ++i;
    return int(i);
}

// Copies and fills of the few bytes a compressed key keeps or drops, in two overlapping moves of a fixed
// size rather than a call: keys are rebuilt a hundred at a time on every change of a leaf.
inline void copySmall(char* dst, const void* src, size_t n) {
    const auto* s = static_cast<const char*>(src);
    if (n >= 8 && n <= 16) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = s[i];
    } else {
        std::memcpy(dst, s, n);
    }
}

inline void fillSmall(char* dst, uint8_t byte, size_t n) {
    if (n >= 8 && n <= 16) {
        const uint64_t v = 0x0101010101010101ull * byte;
        std::memcpy(dst, &v, 8);
        std::memcpy(dst + n - 8, &v, 8);
    } else if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = char(byte);
    } else {
        std::memset(dst, byte, n);
    }
}

}  // namespace

LeafBits leafBitsFor(int keyLen, uint32_t maxRec) {
    LeafBits b;
    b.dupBits = b.trailBits = std::max(1, bitsFor(uint32_t(keyLen)));
    int need = std::max(1, bitsFor(maxRec));
    b.bytes = 3;
    while (b.bytes * 8 - 2 * b.dupBits < need)
        ++b.bytes;
    b.recBits = std::min(32, b.bytes * 8 - 2 * b.dupBits);
    return b;
}

namespace {

// A cleared leaf page with its head: node fields, free space left for the caller, masks and bit counts.
void putLeafHead(uint8_t* page, uint16_t attr, size_t count, uint32_t left, uint32_t right,
                 const LeafBits& bits) {
    std::memset(page, 0, kPageSize);
    putLe16(page, attr);
    putLe16(page + 2, uint16_t(count));
    putLe32(page + 4, left);
    putLe32(page + 8, right);
    putLe32(page + 14, bits.recBits == 32 ? 0xFFFFFFFFu : (1u << bits.recBits) - 1);
    page[18] = uint8_t((1u << bits.dupBits) - 1);
    page[19] = uint8_t((1u << bits.trailBits) - 1);
    page[20] = uint8_t(bits.recBits);
    page[21] = uint8_t(bits.dupBits);
    page[22] = uint8_t(bits.trailBits);
    page[23] = uint8_t(bits.bytes);
}

}  // namespace

size_t interiorCapacity(int keyLen) {
    return kInteriorSpace / size_t(keyLen + 8);
}

LeafPacker::LeafPacker(int keyLen, uint8_t pad) : keyLen_(keyLen), pad_(pad), bits_(leafBitsFor(keyLen, 0)) {
    const size_t most = kLeafSpace / 3 + 1;  // keys of a page at the most: three bytes each, no key bytes
    recs_.reserve(most);
    dups_.reserve(most);
    trails_.reserve(most);
    data_.reserve(kLeafSpace);
    last_.reserve(size_t(keyLen));
}

bool LeafPacker::add(std::string_view key, uint32_t rec) {
    const int trail = trailCount(key, pad_);
    const int dup = recs_.empty() ? 0 : std::min(sharedPrefix(key, last_), keyLen_ - trail);
    const size_t fresh = size_t(keyLen_ - trail - dup);
    const uint32_t maxRec = std::max(maxRec_, rec);
    if (maxRec != bitsRec_) {  // the layout depends on the largest record number alone
        bits_ = leafBitsFor(keyLen_, maxRec);
        bitsRec_ = maxRec;
    }
    if ((recs_.size() + 1) * size_t(bits_.bytes) + data_.size() + fresh > kLeafSpace)
        return false;
    data_.append(key.data() + dup, fresh);
    recs_.push_back(rec);
    dups_.push_back(uint8_t(dup));
    trails_.push_back(uint8_t(trail));
    maxRec_ = maxRec;
    last_.assign(key);
    return true;
}

void LeafPacker::clear() {
    recs_.clear();
    dups_.clear();
    trails_.clear();
    data_.clear();
    maxRec_ = 0;
}

void LeafPacker::write(uint8_t* page, uint16_t attr, uint32_t left, uint32_t right) const {
    const LeafBits bits = leafBitsFor(keyLen_, maxRec_);
    putLeafHead(page, attr, recs_.size(), left, right, bits);
    size_t infoPos = kLeafHead;
    size_t dataEnd = kPageSize;
    size_t from = 0;
    for (size_t i = 0; i < recs_.size(); ++i) {
        const size_t fresh = size_t(keyLen_ - dups_[i] - trails_[i]);
        dataEnd -= fresh;
        std::memcpy(page + dataEnd, data_.data() + from, fresh);
        from += fresh;
        const uint64_t info = uint64_t(recs_[i]) | (uint64_t(dups_[i]) << bits.recBits) |
                              (uint64_t(trails_[i]) << (bits.recBits + bits.dupBits));
        for (int b = 0; b < bits.bytes; ++b)
            page[infoPos + size_t(b)] = uint8_t(info >> (8 * b));
        infoPos += size_t(bits.bytes);
    }
    putLe16(page + 12, uint16_t(dataEnd - infoPos));
}

bool decodeNode(const uint8_t* page, int keyLen, uint8_t pad, Node& out, std::string& problem) {
    out.attr = getLe16(page);
    size_t count = getLe16(page + 2);
    out.left = getLe32(page + 4);
    out.right = getLe32(page + 8);
    // Existing entries are written over, not cleared: their keys keep their memory.
    if (out.attr > 3) {
        problem = "node with unknown attributes";
        return false;
    }
    if (!out.isLeaf()) {
        if (count > interiorCapacity(keyLen)) {
            problem = "interior node with too many keys";
            return false;
        }
        out.entries.resize(count);
        const uint8_t* p = page + kNodeHead;
        for (auto& e : out.entries) {
            e.key.assign(reinterpret_cast<const char*>(p), size_t(keyLen));
            e.rec = getBe32(p + keyLen);
            e.child = getBe32(p + keyLen + 4);
            p += keyLen + 8;
        }
        return true;
    }
    uint32_t recMask = getLe32(page + 14);
    int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
    if (bytes < 1 || bytes > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > bytes * 8 || count * size_t(bytes) > kLeafSpace) {
        problem = "leaf node with an impossible key layout";
        return false;
    }
    (void)recMask;                   // the bit counts say the same; readers of other engines use either
    out.entries.reserve(count + 1);  // room for the key an insert adds
    out.entries.resize(count);
    size_t dataEnd = kPageSize;
    const size_t infoEnd = kLeafHead + count * size_t(bytes);
    for (size_t i = 0; i < count; ++i) {
        uint64_t info = 0;
        const uint8_t* ip = page + kLeafHead + i * size_t(bytes);
        for (int b = bytes - 1; b >= 0; --b)
            info = (info << 8) | ip[b];
        uint32_t rec = uint32_t(info & ((uint64_t(1) << recBits) - 1));
        int dup = int((info >> recBits) & ((1u << dupBits) - 1));
        int trail = int((info >> (recBits + dupBits)) & ((1u << trailBits) - 1));
        if (dup + trail > keyLen || (i == 0 && dup > 0)) {
            problem = "leaf key with impossible compression counts";
            return false;
        }
        size_t fresh = size_t(keyLen - dup - trail);
        if (dataEnd < infoEnd + fresh) {
            problem = "leaf keys overlap their record numbers";
            return false;
        }
        dataEnd -= fresh;
        std::string& key = out.entries[i].key;
        key.resize(size_t(keyLen));
        if (dup > 0)
            std::memcpy(key.data(), out.entries[i - 1].key.data(), size_t(dup));
        std::memcpy(key.data() + dup, page + dataEnd, fresh);
        std::memset(key.data() + dup + fresh, pad, size_t(trail));
        out.entries[i].rec = rec;
        out.entries[i].child = 0;
    }
    return true;
}

bool leafFits(std::span<const Entry> entries, int keyLen, uint8_t pad) {
    uint32_t maxRec = 0;
    for (const auto& e : entries)
        maxRec = std::max(maxRec, e.rec);
    size_t used = entries.size() * size_t(leafBitsFor(keyLen, maxRec).bytes);
    std::string_view previous;
    for (const auto& e : entries) {
        const std::string_view key(e.key);
        const int trail = trailCount(key, pad);
        const int dup = previous.empty() ? 0 : std::min(sharedPrefix(key, previous), keyLen - trail);
        used += size_t(keyLen - trail - dup);
        if (used > kLeafSpace)
            return false;
        previous = key;
    }
    return true;
}

bool encodeLeaf(const Node& node, int keyLen, uint8_t pad, uint8_t* page) {
    uint32_t maxRec = 0;
    for (const auto& e : node.entries)
        maxRec = std::max(maxRec, e.rec);
    LeafBits bits = leafBitsFor(keyLen, maxRec);
    putLeafHead(page, node.attr, node.entries.size(), node.left, node.right, bits);
    size_t infoPos = kLeafHead;
    size_t dataEnd = kPageSize;
    std::string_view previous;
    for (const auto& e : node.entries) {
        std::string_view key(e.key);
        int trail = trailCount(key, pad);
        int dup = previous.empty() ? 0 : std::min(sharedPrefix(key, previous), keyLen - trail);
        size_t fresh = size_t(keyLen - trail - dup);
        if (dataEnd < infoPos + size_t(bits.bytes) + fresh)
            return false;
        dataEnd -= fresh;
        std::memcpy(page + dataEnd, key.data() + dup, fresh);
        uint64_t info = uint64_t(e.rec) | (uint64_t(dup) << bits.recBits) |
                        (uint64_t(trail) << (bits.recBits + bits.dupBits));
        for (int b = 0; b < bits.bytes; ++b)
            page[infoPos + size_t(b)] = uint8_t(info >> (8 * b));
        infoPos += size_t(bits.bytes);
        previous = key;
    }
    putLe16(page + 12, uint16_t(dataEnd - infoPos));
    return true;
}

void encodeInterior(const Node& node, int keyLen, uint8_t* page) {
    std::memset(page, 0, kPageSize);
    putLe16(page, node.attr);
    putLe16(page + 2, uint16_t(node.entries.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    uint8_t* p = page + kNodeHead;
    for (const auto& e : node.entries) {
        std::memcpy(p, e.key.data(), size_t(keyLen));
        putBe32(p + keyLen, e.rec);
        putBe32(p + keyLen + 4, e.child);
        p += keyLen + 8;
    }
}

namespace {

// A packed field of `bytes` bytes at `p` inside `page`; eight bytes at once where the page allows.
uint64_t readInfo(const uint8_t* page, const uint8_t* p, int bytes) {
    if (p + 8 <= page + kPageSize) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::little)
            return bytes >= 8 ? v : v & ((uint64_t(1) << (8 * bytes)) - 1);
    }
    uint64_t info = 0;
    for (int b = bytes - 1; b >= 0; --b)
        info = (info << 8) | p[b];
    return info;
}

void writeInfo(uint8_t* p, int bytes, uint64_t info) {
    for (int b = 0; b < bytes; ++b)
        p[b] = uint8_t(info >> (8 * b));
}

// The packed field of each key of a leaf page, as the page's head describes it.
struct LeafFields {
    int recBits, dupBits, trailBits, bytes;
    explicit LeafFields(const uint8_t* page)
        : recBits(page[20]), dupBits(page[21]), trailBits(page[22]), bytes(page[23]) {}
    // Whether the head describes fields that a page can hold for `count` keys: nothing is read before.
    bool sound(size_t count) const {
        return bytes >= 1 && bytes <= 8 && recBits <= 32 && dupBits <= 8 && trailBits <= 8 &&
               recBits + dupBits + trailBits <= bytes * 8 && count * size_t(bytes) <= kLeafSpace;
    }
    struct Field {
        uint32_t rec;
        int dup;
        int trail;
    };
    Field at(const uint8_t* page, size_t i) const {
        const uint64_t v = readInfo(page, page + kLeafHead + i * size_t(bytes), bytes);
        return {uint32_t(v & ((uint64_t(1) << recBits) - 1)), int((v >> recBits) & ((1u << dupBits) - 1)),
                int((v >> (recBits + dupBits)) & ((1u << trailBits) - 1))};
    }
};

// Rebuilds entry `i` of a leaf page into `cur` from the key before it (`before`, which it shares `dup`
// bytes with) and the bytes it keeps, which end at `dataEnd` (moved down past them). False when its
// counts are impossible or its bytes would run into the packed fields, which end at `infoEnd`.
[[gnu::always_inline]] inline bool rebuildKey(const uint8_t* page, const LeafFields::Field& f, size_t i,
                                              int keyLen, uint8_t pad, size_t infoEnd, size_t& dataEnd,
                                              const char* before, char* cur) {
    if (f.dup + f.trail > keyLen || (i == 0 && f.dup > 0))
        return false;
    const size_t fresh = size_t(keyLen - f.dup - f.trail);
    if (dataEnd < infoEnd + fresh)
        return false;
    dataEnd -= fresh;
    copySmall(cur, before, size_t(f.dup));
    copySmall(cur + f.dup, page + dataEnd, fresh);
    fillSmall(cur + f.dup + fresh, pad, size_t(f.trail));
    return true;
}

}  // namespace

bool LeafKeys::unpack(const uint8_t* page, int keyLen, uint8_t pad) {
    const uint16_t attr = getLe16(page);
    const size_t count = getLe16(page + 2);
    const LeafFields fields(page);
    if (!(attr & kAttrLeaf) || attr > 3 || keyLen < 1 || keyLen > kMaxKeyLen || !fields.sound(count))
        return false;
    keyLen_ = keyLen;
    pad_ = pad;
    bytes_.resize(count * size_t(keyLen));
    recs_.resize(count);
    dups_.resize(count);
    trails_.resize(count);
    const size_t infoEnd = kLeafHead + count * size_t(fields.bytes);
    size_t dataEnd = kPageSize;
    char* key = bytes_.data();
    for (size_t i = 0; i < count; ++i, key += keyLen) {
        const auto f = fields.at(page, i);
        if (!rebuildKey(page, f, i, keyLen, pad, infoEnd, dataEnd, i > 0 ? key - keyLen : key, key))
            return false;
        recs_[i] = f.rec;
        // As the page has them: a key keeps its key before, so what it shares with it still holds.
        dups_[i] = uint8_t(f.dup);
        trails_[i] = uint8_t(f.trail);
    }
    return true;
}

void LeafKeys::compress(size_t i) {
    const std::string_view k = key(i);
    const int trail = trailCount(k, pad_);
    trails_[i] = uint8_t(trail);
    dups_[i] = i == 0 ? 0 : uint8_t(std::min(sharedPrefix(k, key(i - 1)), keyLen_ - trail));
}

size_t LeafKeys::lowerBound(std::string_view key, uint32_t rec) const {
    size_t lo = 0, hi = size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compareEntry(this->key(mid), recs_[mid], key, rec) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void LeafKeys::insert(size_t i, std::string_view key, uint32_t rec) {
    bytes_.insert(i * size_t(keyLen_), key.data(), size_t(keyLen_));
    recs_.insert(recs_.begin() + std::ptrdiff_t(i), rec);
    dups_.insert(dups_.begin() + std::ptrdiff_t(i), 0);
    trails_.insert(trails_.begin() + std::ptrdiff_t(i), 0);
    compress(i);
    if (i + 1 < size())
        compress(i + 1);
}

void LeafKeys::erase(size_t i) {
    bytes_.erase(i * size_t(keyLen_), size_t(keyLen_));
    recs_.erase(recs_.begin() + std::ptrdiff_t(i));
    dups_.erase(dups_.begin() + std::ptrdiff_t(i));
    trails_.erase(trails_.begin() + std::ptrdiff_t(i));
    if (i < size())
        compress(i);
}

// The first entry of a page keeps all its bytes but its trail: it has no key before it there.
bool LeafKeys::fits(size_t from, size_t to) const {
    uint32_t maxRec = 0;
    size_t used = 0;
    for (size_t i = from; i < to; ++i) {
        maxRec = std::max(maxRec, recs_[i]);
        used += size_t(keyLen_ - trails_[i] - (i == from ? 0 : dups_[i]));
    }
    return used + (to - from) * size_t(leafBitsFor(keyLen_, maxRec).bytes) <= kLeafSpace;
}

void LeafKeys::write(size_t from, size_t to, uint8_t* page, uint16_t attr, uint32_t left,
                     uint32_t right) const {
    uint32_t maxRec = 0;
    for (size_t i = from; i < to; ++i)
        maxRec = std::max(maxRec, recs_[i]);
    const LeafBits bits = leafBitsFor(keyLen_, maxRec);
    putLeafHead(page, attr, to - from, left, right, bits);
    size_t infoPos = kLeafHead;
    size_t dataEnd = kPageSize;
    for (size_t i = from; i < to; ++i) {
        const int dup = i == from ? 0 : dups_[i], trail = trails_[i];
        const size_t fresh = size_t(keyLen_ - dup - trail);
        dataEnd -= fresh;
        copySmall(reinterpret_cast<char*>(page) + dataEnd, bytes_.data() + i * size_t(keyLen_) + dup, fresh);
        writeInfo(page + infoPos, bits.bytes,
                  uint64_t(recs_[i]) | (uint64_t(dup) << bits.recBits) |
                      (uint64_t(trail) << (bits.recBits + bits.dupBits)));
        infoPos += size_t(bits.bytes);
    }
    putLe16(page + 12, uint16_t(dataEnd - infoPos));
}

bool insertIntoLeaf(uint8_t* page, int keyLen, uint8_t pad, size_t index, std::string_view key, uint32_t rec,
                    std::string_view previous, std::string_view following, const LeafLayout* known,
                    LeafLayout* after) {
    const size_t count = getLe16(page + 2);
    const int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
    const LeafBits want = leafBitsFor(keyLen, rec);
    // Only the packing encodeLeaf itself chooses, with room for this record number.
    if (dupBits != want.dupBits || trailBits != want.trailBits || bytes < want.bytes || bytes > 8 ||
        recBits != std::min(32, bytes * 8 - 2 * dupBits) || index > count ||
        (index < count) != !following.empty() || (index > 0) != !previous.empty() ||
        key.size() != size_t(keyLen))
        return false;
    const uint64_t dupMask = (1u << dupBits) - 1, trailMask = (1u << trailBits) - 1;
    uint8_t* info = page + kLeafHead;
    // Where the bytes of entry `index` start (they grow down from the end of the page), and the bottom
    // of the key bytes of the whole node.
    size_t at = kPageSize, bottom = kPageSize;
    size_t followingFresh = 0;
    int followingTrail = 0;
    if (known) {
        at = known->at;
        bottom = known->bottom;
        followingFresh = known->followingFresh;
        followingTrail = known->followingTrail;
    }
    for (size_t k = 0; !known && k < count; ++k) {
        uint64_t v = readInfo(page, info + k * size_t(bytes), bytes);
        int dup = int((v >> recBits) & dupMask), trail = int((v >> (recBits + dupBits)) & trailMask);
        size_t fresh = size_t(keyLen - dup - trail);
        if (dup + trail > keyLen || bottom < kLeafHead + count * size_t(bytes) + fresh)
            return false;  // not a sound page: the full encoding replaces it
        if (k < index)
            at -= fresh;
        if (k == index) {
            followingFresh = fresh;
            followingTrail = trail;
        }
        bottom -= fresh;
    }
    const int trail = trailCount(key, pad);
    const int dup = index == 0 ? 0 : std::min(sharedPrefix(key, previous), keyLen - trail);
    const size_t fresh = size_t(keyLen - trail - dup);
    int followingDup = 0;
    size_t followingNew = 0;
    if (index < count) {
        followingDup = std::min(sharedPrefix(following, key), keyLen - followingTrail);
        followingNew = size_t(keyLen - followingTrail - followingDup);
    }
    // The bytes of the keys after `following` move by the change in size of the two keys before them.
    const ptrdiff_t grow = ptrdiff_t(fresh + followingNew) - ptrdiff_t(followingFresh);
    const size_t infoEnd = kLeafHead + (count + 1) * size_t(bytes);
    if (ptrdiff_t(bottom) - grow < ptrdiff_t(infoEnd))
        return false;
    const size_t restTop = at - followingFresh;
    const size_t newBottom = size_t(ptrdiff_t(bottom) - grow);
    std::memmove(page + newBottom, page + bottom, restTop - bottom);
    std::memcpy(page + at - fresh, key.data() + dup, fresh);
    if (index < count)
        std::memcpy(page + at - fresh - followingNew, following.data() + followingDup, followingNew);
    std::memmove(info + (index + 1) * size_t(bytes), info + index * size_t(bytes),
                 (count - index) * size_t(bytes));
    writeInfo(info + index * size_t(bytes), bytes,
              uint64_t(rec) | (uint64_t(dup) << recBits) | (uint64_t(trail) << (recBits + dupBits)));
    if (index < count) {
        uint8_t* f = info + (index + 1) * size_t(bytes);
        uint64_t v = readInfo(page, f, bytes);
        uint64_t recPart = recBits >= 64 ? v : (v & ((uint64_t(1) << recBits) - 1));
        writeInfo(f, bytes,
                  recPart | (uint64_t(followingDup) << recBits) |
                      (uint64_t(followingTrail) << (recBits + dupBits)));
    }
    std::memset(page + infoEnd, 0, newBottom - infoEnd);
    putLe16(page + 2, uint16_t(count + 1));
    putLe16(page + 12, uint16_t(newBottom - infoEnd));
    if (after) {
        after->at = at - fresh;
        after->bottom = newBottom;
        after->followingFresh = index < count ? followingNew : 0;
        after->followingTrail = index < count ? followingTrail : 0;
    }
    return true;
}

bool leafMayTake(const uint8_t* page, int keyLen, uint8_t pad, std::string_view key, uint32_t rec) {
    const int bytes = page[23];
    if (leafBitsFor(keyLen, rec).bytes > bytes)
        return false;
    return size_t(getLe16(page + 12)) >= size_t(bytes) + size_t(keyLen - trailCount(key, pad));
}

bool findInLeaf(const uint8_t* page, int keyLen, uint8_t pad, std::string_view key, uint32_t rec,
                LeafSpot& spot) {
    const uint16_t attr = getLe16(page);
    const size_t count = getLe16(page + 2);
    const LeafFields fields(page);
    if (!(attr & kAttrLeaf) || attr > 3 || keyLen < 1 || keyLen > kMaxKeyLen ||
        key.size() != size_t(keyLen) || !fields.sound(count))
        return false;
    const size_t infoEnd = kLeafHead + count * size_t(fields.bytes);
    // Each key is rebuilt over the one before it (it shares its first `dup` bytes), in two buffers
    // that take turns so the key before the spot is still at hand.
    char buffers[2][kMaxKeyLen];
    size_t dataEnd = kPageSize;
    spot.count = count;
    spot.present = false;
    // Bytes the key before shares with the sought key, which it sorts below. A key that keeps more
    // than that of the key before it still differs from the sought key at the same byte, and by as
    // much: it sorts below too, with no comparison.
    size_t matched = 0;
    uint32_t lastRec = 0;
    const size_t keyBytes = key.size() - size_t(trailCount(key, pad));  // before its trailing pad
    for (size_t k = 0; k < count; ++k) {
        const auto [r, dup, trail] = fields.at(page, k);
        char* cur = buffers[k & 1];
        const char* before = buffers[(k + 1) & 1];
        if (!rebuildKey(page, {r, dup, trail}, k, keyLen, pad, infoEnd, dataEnd, before, cur))
            return false;
        const size_t fresh = size_t(keyLen - dup - trail);
        const std::string_view here(cur, size_t(keyLen));
        int c = -1;
        if (k == 0 || size_t(dup) <= matched) {
            // Equal up to where it keeps the key before (or further): compare from there on, byte by
            // byte only as far as its own bytes go. Its trailing pad bytes equal the sought key's as
            // far as those are pad: a run of equal keys costs a record-number comparison each.
            size_t i = k == 0 ? 0 : size_t(dup);
            const size_t padFrom = size_t(keyLen - trail);
            while (i < padFrom && cur[i] == key[i])
                ++i;
            if (i == padFrom) {
                if (padFrom >= keyBytes)
                    i = size_t(keyLen);
                else
                    while (uint8_t(key[i]) == pad)  // stops by keyBytes: the key's last byte is not pad
                        ++i;
            }
            matched = i;
            if (i < size_t(keyLen))
                c = uint8_t(cur[i]) < uint8_t(key[i]) ? -1 : 1;
            else
                c = r < rec ? -1 : (r > rec ? 1 : 0);
        }
        if (c >= 0) {
            spot.index = k;
            spot.present = c == 0;
            spot.following.assign(here);
            spot.followingRec = r;
            spot.previousRec = lastRec;
            if (k > 0)
                spot.previous.assign(before, size_t(keyLen));
            else
                spot.previous.clear();
            spot.layout.at = dataEnd + fresh;
            spot.layout.followingFresh = fresh;
            spot.layout.followingTrail = trail;
            // The rest only for where their bytes end: summed, and checked once.
            size_t rest = 0;
            bool bad = false;
            for (++k; k < count; ++k) {
                const auto f = fields.at(page, k);
                bad |= f.dup + f.trail > keyLen;
                rest += size_t(keyLen - f.dup - f.trail);
            }
            if (bad || dataEnd < infoEnd + rest)
                return false;
            spot.layout.bottom = dataEnd - rest;
            return true;
        }
        lastRec = r;
    }
    spot.index = count;
    spot.previousRec = lastRec;
    spot.following.clear();
    if (count > 0)
        spot.previous.assign(buffers[(count - 1) & 1], size_t(keyLen));
    else
        spot.previous.clear();
    spot.layout = LeafLayout{dataEnd, dataEnd, 0, 0};
    return true;
}

bool removeFromLeaf(uint8_t* page, int keyLen, uint8_t pad, const LeafSpot& spot) {
    const size_t count = getLe16(page + 2);
    const LeafFields fields(page);
    const int recBits = fields.recBits, dupBits = fields.dupBits, bytes = fields.bytes;
    const size_t index = spot.index;
    if (!spot.present || count != spot.count || index >= count || keyLen < 1 || keyLen > kMaxKeyLen ||
        !fields.sound(count) || spot.following.size() != size_t(keyLen) ||
        (index > 0) != !spot.previous.empty())
        return false;
    uint8_t* info = page + kLeafHead;
    // Only the packing encodeLeaf would choose for the keys that stay.
    uint32_t maxRec = 0;
    for (size_t k = 0; k < count; ++k)
        if (k != index)
            maxRec = std::max(maxRec, fields.at(page, k).rec);
    const LeafBits want = leafBitsFor(keyLen, maxRec);
    if (want.bytes != bytes || want.recBits != recBits || want.dupBits != dupBits ||
        want.trailBits != fields.trailBits)
        return false;
    const size_t at = spot.layout.at, bottom = spot.layout.bottom, gone = spot.layout.followingFresh;
    if (at > kPageSize || bottom > at || gone > at - bottom)
        return false;
    // The key after the one taken out: rebuilt from what it keeps of that key, and compressed against
    // the key before it instead.
    char next[kMaxKeyLen];
    size_t nextFresh = 0, nextNew = 0;
    int nextTrail = 0, nextDup = 0;
    uint64_t nextRec = 0;
    if (index + 1 < count) {
        const auto [rec, dup, trail] = fields.at(page, index + 1);
        nextTrail = trail;
        nextRec = rec;
        if (dup + nextTrail > keyLen)
            return false;
        nextFresh = size_t(keyLen - dup - nextTrail);
        if (nextFresh > at - gone - bottom)
            return false;
        std::memcpy(next, spot.following.data(), size_t(dup));
        std::memcpy(next + dup, page + at - gone - nextFresh, nextFresh);
        std::memset(next + dup + nextFresh, pad, size_t(nextTrail));
        if (index > 0)
            nextDup = std::min(sharedPrefix(std::string_view(next, size_t(keyLen)), spot.previous),
                               keyLen - nextTrail);
        nextNew = size_t(keyLen - nextTrail - nextDup);
    }
    // The bytes of the keys after that one move by what the two entries before them change in size.
    const ptrdiff_t shrink = ptrdiff_t(gone + nextFresh) - ptrdiff_t(nextNew);
    const size_t infoEnd = kLeafHead + (count - 1) * size_t(bytes);
    if (ptrdiff_t(bottom) + shrink < ptrdiff_t(infoEnd))
        return false;
    const size_t newBottom = size_t(ptrdiff_t(bottom) + shrink);
    const size_t restTop = at - gone - nextFresh;
    std::memmove(info + index * size_t(bytes), info + (index + 1) * size_t(bytes),
                 (count - index - 1) * size_t(bytes));
    if (index + 1 < count)
        writeInfo(info + index * size_t(bytes), bytes,
                  nextRec | (uint64_t(nextDup) << recBits) | (uint64_t(nextTrail) << (recBits + dupBits)));
    std::memmove(page + newBottom, page + bottom, restTop - bottom);
    std::memcpy(page + at - nextNew, next + nextDup, nextNew);
    std::memset(page + infoEnd, 0, newBottom - infoEnd);
    putLe16(page + 2, uint16_t(count - 1));
    putLe16(page + 12, uint16_t(newBottom - infoEnd));
    return true;
}

void setInteriorKey(uint8_t* page, int keyLen, size_t index, std::string_view key, uint32_t rec) {
    uint8_t* p = page + kNodeHead + index * size_t(keyLen + 8);
    std::memcpy(p, key.data(), size_t(keyLen));
    putBe32(p + keyLen, rec);
}

void insertInteriorEntry(uint8_t* page, int keyLen, size_t index, std::string_view key, uint32_t rec,
                         uint32_t child) {
    const size_t stride = size_t(keyLen) + 8;
    const size_t count = getLe16(page + 2);
    uint8_t* p = page + kNodeHead + index * stride;
    std::memmove(p + stride, p, (count - index) * stride);
    std::memcpy(p, key.data(), size_t(keyLen));
    putBe32(p + keyLen, rec);
    putBe32(p + keyLen + 4, child);
    putLe16(page + 2, uint16_t(count + 1));
}

}  // namespace xbase::cdx
