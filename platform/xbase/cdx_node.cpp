#include "platform/xbase/cdx_node.h"

#include <algorithm>
#include <bit>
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

int leafKeyBytes(std::string_view key, std::string_view previous, uint8_t pad) {
    int len = int(key.size());
    int trail = trailCount(key, pad);
    int dup = previous.empty() ? 0 : std::min(sharedPrefix(key, previous), len - trail);
    return len - trail - dup;
}

size_t interiorCapacity(int keyLen) {
    return kInteriorSpace / size_t(keyLen + 8);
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

bool encodeLeaf(const Node& node, int keyLen, uint8_t pad, uint8_t* page) {
    uint32_t maxRec = 0;
    for (const auto& e : node.entries)
        maxRec = std::max(maxRec, e.rec);
    LeafBits bits = leafBitsFor(keyLen, maxRec);
    std::memset(page, 0, kPageSize);
    putLe16(page, node.attr);
    putLe16(page + 2, uint16_t(node.entries.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    putLe32(page + 14, bits.recBits == 32 ? 0xFFFFFFFFu : (1u << bits.recBits) - 1);
    page[18] = uint8_t((1u << bits.dupBits) - 1);
    page[19] = uint8_t((1u << bits.trailBits) - 1);
    page[20] = uint8_t(bits.recBits);
    page[21] = uint8_t(bits.dupBits);
    page[22] = uint8_t(bits.trailBits);
    page[23] = uint8_t(bits.bytes);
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

}  // namespace xbase::cdx
