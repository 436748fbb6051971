#pragma once
// The .DBF header and its field descriptors (FoxPro 2.x layout): decoding with every check a hostile
// file needs, and encoding for the files we write.
//
// Layout: 32-byte header (version, date of last update, record count, header length, record length,
// table flags at 28, code page at 29), 32 bytes per field descriptor, 0x0D terminator, records of fixed
// length each led by the deleted mark (' ' live, '*' deleted), optionally 0x1A after the last record.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/xbase/schema.h"

namespace xbase {

inline constexpr uint8_t kVersionPlain = 0x03;    // no memo file
inline constexpr uint8_t kVersionFoxMemo = 0xF5;  // FoxPro 2.x with .FPT memo file
inline constexpr uint8_t kFlagStructuralIndex = 0x01;
inline constexpr uint8_t kCodePageWindows1252 = 0x03;
inline constexpr uint8_t kCodePageDos437 = 0x01;
inline constexpr int kMemoFieldWidth = 10;  // memo block number as ASCII digits
inline constexpr int kMaxFields = 255;

struct FieldDescriptor {
    std::string name;  // upper case as stored
    char type = 'C';   // C N D L M (F is read as N)
    int width = 0;
    int decimals = 0;
    uint32_t offset = 0;  // from the start of the record, the deleted mark being byte 0
};

struct DbfHeader {
    uint8_t version = kVersionPlain;
    int updateYear = 0, updateMonth = 0, updateDay = 0;  // full year
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t tableFlags = 0;
    uint8_t codePage = kCodePageWindows1252;
    std::vector<FieldDescriptor> fields;

    bool hasStructuralIndex() const { return tableFlags & kFlagStructuralIndex; }
    bool hasMemoFields() const;
    // Index of the field with this name, ignoring case; -1 when there is none.
    int fieldIndex(std::string_view name) const;

    // Decodes a header. `bytes` is the start of the file (at least the header, or all of a short file);
    // `fileSize` is the file's length. Throws FormatError naming `fileName` and what is wrong.
    static DbfHeader decode(std::span<const uint8_t> bytes, uint64_t fileSize, const std::string& fileName);

    // The header bytes, headerLength long.
    std::vector<uint8_t> encode() const;

    // A header for a new, empty table of this shape (Windows-1252, today's date). Memo fields get width
    // 10 whatever the spec says. Throws ValueError for an invalid spec (bad name, type or width).
    static DbfHeader fromSpec(const TableSpec& spec);

    // The shape back as a spec (no tags), e.g. to create a copy.
    TableSpec toSpec(const std::string& fileName) const;

    // Offset in the file of the first byte of record `recno` (1-based).
    uint64_t recordOffset(uint32_t recno) const { return headerLength + uint64_t(recno - 1) * recordLength; }
};

// The header length we write for `fieldCount` fields.
uint16_t headerLengthFor(size_t fieldCount);

}  // namespace xbase
