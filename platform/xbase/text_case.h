#pragma once
// Upper and lower case of Windows-1252 bytes, as UPPER() and LOWER() and case-insensitive keys use them.

namespace xbase {

inline char upperByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z')
        return char(u - 32);
    if (u < 0x80)
        return c;
    if ((u >= 0xE0 && u <= 0xFE && u != 0xF7))
        return char(u - 32);
    switch (u) {
        case 0x9A:
            return char(0x8A);
        case 0x9C:
            return char(0x8C);
        case 0x9E:
            return char(0x8E);
        case 0xFF:
            return char(0x9F);
        default:
            return c;
    }
}

inline char lowerByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return char(u + 32);
    if (u < 0x80)
        return c;
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return char(u + 32);
    switch (u) {
        case 0x8A:
            return char(0x9A);
        case 0x8C:
            return char(0x9C);
        case 0x8E:
            return char(0x9E);
        case 0x9F:
            return char(0xFF);
        default:
            return c;
    }
}

}  // namespace xbase
