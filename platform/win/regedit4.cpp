// Reads registry export text (REGEDIT4) into a registry.

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/win/registry.h"

namespace win {

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct Line {
    std::size_t number;
    std::string text;
};

// Physical lines joined where a line ends with a backslash (long hex data). cutShort is set when the
// text ends on such a line, as a file cut in the middle of a value does.
std::vector<Line> logicalLines(std::string_view text, bool& cutShort) {
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t number = 0;
    bool continuing = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        ++number;
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        if (continuing) {
            lines.back().text += line;
        } else {
            lines.push_back(Line{number, std::string(line)});
        }
        continuing = !lines.back().text.empty() && lines.back().text.back() == '\\' &&
                     lines.back().text.front() != '[' && lines.back().text.find("=hex") != std::string::npos;
        if (continuing) {
            lines.back().text.pop_back();
        }
    }
    cutShort = continuing;
    return lines;
}

// A quoted text starting at pos (on the opening quote); pos ends after the closing quote.
bool quoted(std::string_view text, std::size_t& pos, std::string& out) {
    out.clear();
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') {
            return true;
        }
        if (c == '\\' && pos < text.size()) {
            out += text[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

bool hexNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool hexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    text = trim(text);
    if (text.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = trim(text.substr(start, end - start));
        std::uint32_t value = 0;
        if (part.size() > 2 || !hexNumber(part, value)) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        start = end + 1;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Parses the data after "=": false when it has none of the known forms; deleted is set for "-".
bool parseData(std::string_view data, RegistryValue& value, bool& deleted) {
    deleted = false;
    if (data == "-") {
        deleted = true;
        return true;
    }
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        std::string text;
        if (!quoted(data, pos, text) || !trim(data.substr(pos)).empty()) {
            return false;
        }
        value.type = reg_type::String;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::uint32_t number = 0;
        if (!hexNumber(trim(data.substr(6)), number)) {
            return false;
        }
        value.type = reg_type::Dword;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        return true;
    }
    if (startsWithNoCase(data, "hex:")) {
        value.type = reg_type::Binary;
        return hexBytes(data.substr(4), value.data);
    }
    if (startsWithNoCase(data, "hex(")) {
        const auto close = data.find("):");
        std::uint32_t type = 0;
        if (close == std::string_view::npos || !hexNumber(data.substr(4, close - 4), type)) {
            return false;
        }
        value.type = type;
        return hexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

}  // namespace

std::unique_ptr<Registry> parseRegedit4(std::string_view text, std::string& error) {
    error.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "the file holds binary data, not REGEDIT4 text";
        return nullptr;
    }
    // Every export ends its last line; text that stops inside one is a file cut short, and what it
    // holds of that line (half a hex list, say) could still read as a value.
    if (!text.empty() && text.back() != '\n') {
        const auto lineCount = std::count(text.begin(), text.end(), '\n') + 1;
        error = "line " + std::to_string(lineCount) + ": the file ends in the middle of a line";
        return nullptr;
    }
    auto registry = std::make_unique<Registry>();
    RegistryKey* current = nullptr;
    bool headerSeen = false;
    bool cutShort = false;
    const std::vector<Line> lines = logicalLines(text, cutShort);
    if (cutShort) {
        error = "line " + std::to_string(lines.back().number) + ": the file ends inside a value";
        return nullptr;
    }
    for (const Line& line : lines) {
        const std::string_view body = line.text;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(line.number) + ": " + why;
            return nullptr;
        };
        if (body.empty() || body.front() == ';') {
            continue;
        }
        if (!headerSeen) {
            if (body != "REGEDIT4" && body != "Windows Registry Editor Version 5.00") {
                return fail("the file does not begin with REGEDIT4");
            }
            headerSeen = true;
            continue;
        }
        if (body.front() == '[') {
            if (body.back() != ']') {
                return fail("key name without closing bracket");
            }
            const std::string_view path = body.substr(1, body.size() - 2);
            current = nullptr;  // other roots, and keys being deleted, are read past
            const auto slash = path.find('\\');
            const std::string_view rootName = path.substr(0, slash);
            if (sameName(rootName, "HKEY_LOCAL_MACHINE") || sameName(rootName, "HKLM")) {
                current = &registry->createKey(slash == std::string_view::npos ? std::string_view()
                                                                               : path.substr(slash + 1));
            }
            continue;
        }
        RegistryValue value;
        std::size_t pos = 0;
        if (body.front() == '@') {
            pos = 1;
        } else if (body.front() == '"') {
            if (!quoted(body, pos, value.name)) {
                return fail("value name without closing quote");
            }
        } else {
            return fail("neither a key, a value nor a comment");
        }
        const std::string_view rest = trim(body.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            return fail("value without '='");
        }
        bool deleted = false;
        if (!parseData(trim(rest.substr(1)), value, deleted)) {
            return fail("value data is not a string, dword: or hex: form");
        }
        if (current != nullptr && !deleted) {
            current->setValue(std::move(value));
        }
    }
    if (!headerSeen) {
        error = "the file is empty";
        return nullptr;
    }
    return registry;
}

}  // namespace win
