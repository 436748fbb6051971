#include "core/windows1252.h"

#include <array>

namespace core {

namespace {

// 0x80 .. 0x9F; 0 marks the five bytes the code page leaves undefined (read as the same C1 code).
constexpr std::array<char16_t, 32> kHigh{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

QString fromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t mapped = (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : 0;
        text.append(QChar(mapped ? mapped : char16_t{b}));
    }
    return text;
}

std::string toWindows1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        const bool undefinedByte = u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] == 0;
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || undefinedByte) {
            bytes.push_back(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (size_t i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] == u)
                out = static_cast<char>(0x80 + i);
        bytes.push_back(out);
    }
    return bytes;
}

}  // namespace core
