#pragma once
// The memo field's pointer into the .FPT: ten ASCII digits, right-aligned (blank when there is no memo),
// or four binary bytes in tables that store it so. Internal to the engine.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/xbase/dbf_header.h"
#include "platform/xbase/error.h"

namespace xbase {

inline uint32_t readMemoPointer(const FieldDescriptor& f, const char* record, const std::string& fileName,
                                uint32_t recno) {
    const char* p = record + f.offset;
    if (f.width == 4) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
        return v;
    }
    uint64_t v = 0;
    for (int i = 0; i < f.width; ++i) {
        char c = p[i];
        if (c == ' ' || c == '\0')
            continue;
        if (c < '0' || c > '9' || v > 0xFFFFFFFFull)
            throw FormatError(fileName, "memo pointer of field " + f.name + " in record " +
                                            std::to_string(recno) + " is damaged");
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        throw FormatError(fileName, "memo pointer of field " + f.name + " in record " +
                                        std::to_string(recno) + " is damaged");
    return uint32_t(v);
}

inline void writeMemoPointer(const FieldDescriptor& f, char* record, uint32_t block) {
    char* p = record + f.offset;
    if (f.width == 4) {
        for (int i = 0; i < 4; ++i)
            p[i] = char(block >> (8 * i));
        return;
    }
    std::memset(p, ' ', size_t(f.width));
    if (block == 0)
        return;
    std::string digits = std::to_string(block);
    std::memcpy(p + f.width - int(digits.size()), digits.data(), digits.size());
}

}  // namespace xbase
