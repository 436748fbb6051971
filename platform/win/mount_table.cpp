#include "platform/win/mount_table.h"

#include <charconv>
#include <sstream>

namespace win {

namespace {

std::string decodeEscapes(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            bool octal = true;
            for (char c : digits) {
                octal = octal && c >= '0' && c <= '7';
            }
            if (octal) {
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool parseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const auto* begin = text.data();
    const auto majorResult = std::from_chars(begin, begin + colon, major);
    const auto minorResult = std::from_chars(begin + colon + 1, begin + text.size(), minor);
    return majorResult.ec == std::errc() && majorResult.ptr == begin + colon &&
           minorResult.ec == std::errc() && minorResult.ptr == begin + text.size();
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word) {
            fields.push_back(word);
        }
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") {
            ++separator;
        }
        if (fields.size() < 6 || separator + 2 >= fields.size()) {
            continue;
        }
        MountEntry entry;
        if (!parseDeviceNumber(fields[2], entry.major, entry.minor)) {
            continue;
        }
        entry.root = decodeEscapes(fields[3]);
        entry.mountPoint = decodeEscapes(fields[4]);
        entry.fsType = decodeEscapes(fields[separator + 1]);
        entry.source = decodeEscapes(fields[separator + 2]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace win
