#pragma once
// Windows-style settings files: "[Section]" headers and "Key=Value" lines. Section and key names
// match without regard to case, as the Windows profile functions match them; the first of two
// equal keys wins. Lines that are not understood (comments, blank lines) are kept as they stand
// when the file is written back.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ini {

// The directory that stands in for the Windows directory: $VKWIN_WINDIR when set and not empty,
// else ~/.config/velkor.
std::filesystem::path windowsDirectory();

// vkwin.ini in that directory.
std::filesystem::path vkwinIniPath();

class IniFile {
public:
    IniFile() = default;

    // Reads the file; a missing or unreadable file gives an empty one (as a missing profile
    // gives the defaults).
    static IniFile load(const std::filesystem::path& path);
    static IniFile parse(std::string_view text);

    // The value of `key` in `section`: blanks around it are dropped, and one pair of matching
    // quotes around the whole value is removed.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key, std::string_view fallback) const;

    bool hasSection(std::string_view section) const;
    // Section names and the keys of one section, in file order, spelled as in the file.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Replaces the first entry of the key, or adds it at the end of its section (the section is
    // added at the end of the file when it is missing).
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every entry of the key in the section; returns whether any was there.
    bool removeKey(std::string_view section, std::string_view key);

    std::string toText() const;
    // Writes through a temporary file and a rename, so a failed write leaves the old file whole.
    bool save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;     // the line as written
        std::string section;  // the section it belongs to ("" before the first header)
        bool isHeader = false;
        bool isEntry = false;
        std::string key;  // for entries: the key, trimmed
    };
    // Index of the first header line of `section`, or npos.
    std::size_t findHeader(std::string_view section) const;
    std::size_t findEntry(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
};

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace ini
