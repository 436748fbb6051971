#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ini {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s.remove_prefix(1);
        s.remove_suffix(1);
    }
    return std::string(s);
}

}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::filesystem::path windowsDirectory() {
    if (const char* dir = std::getenv("VKWIN_WINDIR"); dir && *dir)
        return dir;
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home && *home) ? home : ".";
    return base / ".config" / "velkor";
}

std::filesystem::path vkwinIniPath() {
    return windowsDirectory() / "vkwin.ini";
}

IniFile IniFile::load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

IniFile IniFile::parse(std::string_view text) {
    IniFile file;
    std::string current;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        Line line;
        line.text = std::string(raw);
        const std::string_view body = trim(raw);
        if (!body.empty() && body.front() == '[' && body.find(']') != std::string_view::npos) {
            current = std::string(trim(body.substr(1, body.find(']') - 1)));
            line.isHeader = true;
        } else if (!body.empty() && body.front() != ';' && body.find('=') != std::string_view::npos) {
            line.isEntry = true;
            line.key = std::string(trim(body.substr(0, body.find('='))));
        }
        line.section = current;
        file.lines_.push_back(std::move(line));
    }
    return file;
}

std::size_t IniFile::findHeader(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].isHeader && equalsNoCase(lines_[i].section, section))
            return i;
    }
    return npos;
}

std::size_t IniFile::findEntry(std::string_view section, std::string_view key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.isEntry && equalsNoCase(line.section, section) && equalsNoCase(line.key, key))
            return i;
    }
    return npos;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::size_t i = findEntry(section, key);
    if (i == npos)
        return std::nullopt;
    const std::string_view text = lines_[i].text;
    return unquote(trim(text.substr(text.find('=') + 1)));
}

std::string IniFile::value(std::string_view section, std::string_view key, std::string_view fallback) const {
    return value(section, key).value_or(std::string(fallback));
}

bool IniFile::hasSection(std::string_view section) const {
    return findHeader(section) != npos;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (!line.isHeader)
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || equalsNoCase(name, line.section);
        if (!seen)
            names.push_back(line.section);
    }
    return names;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (!line.isEntry || !equalsNoCase(line.section, section))
            continue;
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || equalsNoCase(name, line.key);
        if (!seen)
            names.push_back(line.key);
    }
    return names;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    Line entry;
    entry.text = std::string(key) + "=" + std::string(value);
    entry.isEntry = true;
    entry.key = std::string(key);

    if (const std::size_t i = findEntry(section, key); i != npos) {
        entry.section = lines_[i].section;
        lines_[i] = std::move(entry);
        return;
    }
    const std::size_t header = findHeader(section);
    if (header == npos) {
        Line head;
        // Appended piece by piece: GCC 12's optimiser warns falsely (-Wrestrict) on "[" + std::string.
        head.text.append(1, '[').append(section).append(1, ']');
        head.section = std::string(section);
        head.isHeader = true;
        lines_.push_back(std::move(head));
        entry.section = std::string(section);
        lines_.push_back(std::move(entry));
        return;
    }
    // After the last entry of that section (blank lines and comments after it stay below).
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && !lines_[i].isHeader; ++i) {
        if (lines_[i].isEntry)
            insertAt = i + 1;
    }
    entry.section = lines_[header].section;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

bool IniFile::removeKey(std::string_view section, std::string_view key) {
    bool removed = false;
    for (std::size_t i = findEntry(section, key); i != npos; i = findEntry(section, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    return removed;
}

std::string IniFile::toText() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += "\n";
    }
    return text;
}

bool IniFile::save(const std::filesystem::path& path,
                   std::optional<std::filesystem::perms> permissions) const {
    // The mode the file ends with: the one asked for, else the one it has, else the default
    // (which the umask trims when the file is created).
    std::optional<mode_t> mode;
    if (permissions) {
        mode = static_cast<mode_t>(*permissions) & 07777;
    } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0)
        return false;
    const std::string text = toText();
    bool ok = !mode || ::fchmod(fd, *mode) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = (::close(fd) == 0) && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(temp, path, error);
    if (!ok || error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace ini
