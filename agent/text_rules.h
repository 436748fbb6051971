#pragma once
// The small text rules of the hardware collection: blanks trimmed, comparisons without regard to case,
// values cut to their first n characters.

#include <cctype>
#include <string>
#include <string_view>

namespace agent {

inline std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && text[start] == ' ') {
        ++start;
    }
    while (end > start && text[end - 1] == ' ') {
        --end;
    }
    return std::string(text.substr(start, end - start));
}

inline std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

inline bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && upper(text.substr(0, prefix.size())) == upper(prefix);
}

inline std::string cut(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, n));
}

}  // namespace agent
