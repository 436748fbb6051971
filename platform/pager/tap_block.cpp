#include "platform/pager/tap_block.h"

namespace pager::tap {

std::string checksum(std::string_view blockWithoutChecksum) {
    unsigned sum = 0;
    for (char c : blockWithoutChecksum)
        sum += static_cast<unsigned char>(c) & 0x7Fu;
    std::string digits(3, '0');
    digits[0] = static_cast<char>('0' + ((sum >> 8) & 0xFu));
    digits[1] = static_cast<char>('0' + ((sum >> 4) & 0xFu));
    digits[2] = static_cast<char>('0' + (sum & 0xFu));
    return digits;
}

std::string escapeField(std::string_view utf8Text) {
    std::string out;
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8Text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8Text.size() && utf8Text[i + 1] == '\n')
                ++i;
            out += ' ';
        } else if (c < 0x20) {
            out += SUB;
            out += static_cast<char>(c + 0x40);
        } else if (c == 0x7F) {
            out += '?';
        } else if (c >= 0x80) {
            // One '?' per character: the continuation bytes of a UTF-8 sequence add nothing.
            if ((c & 0xC0u) != 0x80u)
                out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string block(const std::vector<std::string>& fields) {
    std::string text(1, STX);
    for (const std::string& field : fields) {
        text += field;
        text += CR;
    }
    text += ETX;
    text += checksum(text);
    text += CR;
    return text;
}

std::vector<std::string> splitMessage(std::string_view escaped, std::size_t maxChars) {
    if (maxChars < 2)
        maxChars = 2;  // room for one escaped character at least
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < escaped.size();) {
        const std::size_t unit = (escaped[i] == SUB && i + 1 < escaped.size()) ? 2 : 1;
        if (piece.size() + unit > maxChars) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        piece.append(escaped.substr(i, unit));
        i += unit;
    }
    if (!piece.empty() || pieces.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

std::size_t messageRoom(std::size_t escapedPagerIdLength) {
    // STX, pager ID, CR, message, CR, ETX, three checksum characters, CR.
    constexpr std::size_t framing = 1 + 1 + 1 + 1 + 3 + 1;
    const std::size_t used = framing + escapedPagerIdLength;
    return used >= kMaxBlockLength ? 0 : kMaxBlockLength - used;
}

}  // namespace pager::tap
