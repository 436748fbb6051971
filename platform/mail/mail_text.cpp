#include "platform/mail/mail_text.h"

#include <algorithm>
#include <cstdio>

namespace mail {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string base64(std::string_view bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned n =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

bool isAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool validLocalPart(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.')
        return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (local[i] == '.') {
            if (local[i + 1] == '.')
                return false;
        } else if (!isAtext(local[i])) {
            return false;
        }
    }
    return true;
}

bool validDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label) {
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (!ok)
                return false;
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

bool printableAscii(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E)
            return false;
    }
    return true;
}

// Length of the UTF-8 sequence that starts with this byte (1 for anything that does not start one).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

std::string dateHeader(std::time_t when) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace

std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak)
                out += ' ';
            inBreak = true;
        } else {
            out += c;
            inBreak = false;
        }
    }
    return out;
}

bool isValidAddress(std::string_view address, bool allowLocal) {
    if (address.empty() || address.front() == '-' || address.size() > 254)
        return false;
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos)
        return allowLocal && validLocalPart(address);
    if (address.find('@', at + 1) != std::string_view::npos)
        return false;
    return validLocalPart(address.substr(0, at)) && validDomain(address.substr(at + 1));
}

std::string encodeHeaderText(std::string_view utf8Text) {
    const std::string oneLine = withoutLineBreaks(utf8Text);
    if (printableAscii(oneLine))
        return oneLine;
    // "=?UTF-8?B?" + base64 + "?=" stays within 75 characters for up to 45 bytes of text; a
    // character is never split between two words.
    constexpr std::size_t chunk = 45;
    std::string out;
    std::size_t i = 0;
    while (i < oneLine.size()) {
        std::size_t end = i;
        while (end < oneLine.size()) {
            const std::size_t len = sequenceLength(static_cast<unsigned char>(oneLine[end]));
            if (end + len - i > chunk)
                break;
            end += len;
        }
        if (end == i)
            end = std::min(oneLine.size(), i + 1);
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(std::string_view(oneLine).substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

std::string quotedPrintable(std::string_view utf8Text) {
    std::string out;
    std::size_t column = 0;
    auto put = [&](std::string_view piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8Text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8Text.size() && utf8Text[i + 1] == '\n')
                ++i;
            out += "\r\n";
            column = 0;
            continue;
        }
        const bool lineEnd = i + 1 == utf8Text.size() || utf8Text[i + 1] == '\r' || utf8Text[i + 1] == '\n';
        const bool literal = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0)) ||
                             ((c == ' ' || c == '\t') && !lineEnd);
        if (literal) {
            put(std::string(1, static_cast<char>(c)));
        } else {
            const char encoded[] = {'=', kHex[c >> 4], kHex[c & 15], 0};
            put(encoded);
        }
    }
    return out;
}

std::string composeMessage(const MessageText& message, std::time_t when) {
    std::string text;
    if (!message.from.empty())
        text += "From: " + withoutLineBreaks(message.from) + "\r\n";
    std::string to;
    for (const std::string& address : message.to)
        to += (to.empty() ? "" : ", ") + withoutLineBreaks(address);
    text += "To: " + to + "\r\n";
    text += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    text += "Date: " + dateHeader(when) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    text += quotedPrintable(message.body);
    if (!text.ends_with("\r\n"))
        text += "\r\n";
    return text;
}

}  // namespace mail
