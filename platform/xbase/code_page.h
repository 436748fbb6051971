#pragma once
// The two code pages tables are written in: Windows-1252 (every table this program creates) and DOS 437
// (tables of older installations). The header's code-page byte says which; text is stored as single
// bytes of that page, so moving text between tables of different marks must convert it, or an "é" of a
// DOS table turns into another letter in a Windows table.

#include <cstddef>
#include <cstdint>

namespace xbase {

// Whether a header's code-page mark stands for DOS 437: 0x01 does; 0x03 and anything we do not know
// (including 0, no mark) are read as Windows-1252.
inline bool isDos437(uint8_t mark) {
    return mark == 0x01;
}

// The Unicode character of byte `b` in the page; the five bytes Windows-1252 leaves undefined keep their
// own value.
char16_t unicodeOf(uint8_t b, bool dos437);

// The byte that stands for `u` in the page; -1 when the page has none.
int byteOf(char16_t u, bool dos437);

// Converts `size` bytes at `text` in place from the page of mark `from` to the page of mark `to`. A
// character the target page cannot hold becomes '?'. Returns how many did.
size_t convertText(char* text, size_t size, uint8_t from, uint8_t to);

}  // namespace xbase
