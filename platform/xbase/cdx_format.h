#pragma once
// Layout constants of a compound index file and the byte-order helpers its pages need. The file is a
// sequence of 512-byte pages: a 1024-byte header (two pages) for the tag directory at offset 0 and for
// each tag, and one page per tree node. Header integers are little-endian; record numbers and child
// pointers inside interior nodes are big-endian.

#include <cstddef>
#include <cstdint>

namespace xbase::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;  // "no page" in sibling and free-list pointers

// Tag header fields (byte offsets).
inline constexpr size_t kHdrRoot = 0;
inline constexpr size_t kHdrFree = 4;
inline constexpr size_t kHdrVersion = 8;  // change counter: bumped on every write to the file
inline constexpr size_t kHdrKeyLen = 12;
inline constexpr size_t kHdrOptions = 14;
inline constexpr size_t kHdrSignature = 15;
inline constexpr size_t kHdrOrder = 502;       // 0 ascending, 1 descending
inline constexpr size_t kHdrExprTotal = 504;   // key and FOR pools together
inline constexpr size_t kHdrForLen = 506;      // FOR pool length with its terminating zero
inline constexpr size_t kHdrKeyExprLen = 510;  // key pool length with its terminating zero
inline constexpr size_t kHdrExprPool = 512;

inline constexpr uint8_t kOptUnique = 0x01;
inline constexpr uint8_t kOptFor = 0x08;
inline constexpr uint8_t kOptCompact = 0x20;
inline constexpr uint8_t kOptCompound = 0x40;
inline constexpr uint8_t kOptDirectory = 0x80;

// Node fields.
inline constexpr uint16_t kAttrRoot = 1;
inline constexpr uint16_t kAttrLeaf = 2;
inline constexpr size_t kNodeHead = 12;  // attributes, key count, left and right siblings
inline constexpr size_t kLeafHead = 24;  // plus free space, masks and bit counts
inline constexpr size_t kLeafSpace = kPageSize - kLeafHead;
inline constexpr size_t kInteriorSpace = kPageSize - kNodeHead;

inline constexpr int kMaxKeyLen = 240;
inline constexpr int kTagNameLen = 10;

inline uint16_t getLe16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t getLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t getBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

}  // namespace xbase::cdx
