#include "agent/program_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "agent/code_page.h"

namespace agent {

namespace {

constexpr std::size_t kNameColumns = 14;
constexpr std::size_t kSizeColumns = 16;

struct Entry {
    std::string name;
    struct stat info {};
};

bool hasExtension(const std::string& name, const char* extension) {
    const std::size_t length = std::char_traits<char>::length(extension);
    return name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

// The directory's visible entries, sorted by name without regard to case, as the workstation's file
// system lists them. Each entry's own status: links are not followed.
std::vector<Entry> readEntries(const std::filesystem::path& directory) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return entries;
    }
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        Entry entry;
        entry.name = e->d_name;
        if (entry.name.empty() || entry.name[0] == '.') {
            continue;  // ".", ".." and hidden entries
        }
        if (::fstatat(fd, e->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int byCase = strcasecmp(a.name.c_str(), b.name.c_str());
        return byCase != 0 ? byCase < 0 : a.name < b.name;
    });
    return entries;
}

bool listTree(const std::filesystem::path& directory, const std::string& letterForm, dev_t device,
              std::ostream& out, const ListingProgress& progress) {
    const std::vector<Entry> entries = readEntries(directory);
    for (const char* extension : {".EXE", ".COM"}) {
        for (const auto& entry : entries) {
            if (S_ISREG(entry.info.st_mode) && hasExtension(entry.name, extension)) {
                out << programListLine(toTableCodePage(entry.name),
                                       static_cast<std::uint64_t>(entry.info.st_size), letterForm);
            }
        }
    }
    // All subdirectories are collected before any is entered.
    std::vector<std::string> subdirectories;
    for (const auto& entry : entries) {
        if (S_ISDIR(entry.info.st_mode) && entry.info.st_dev == device) {
            subdirectories.push_back(entry.name);
        }
    }
    for (const auto& name : subdirectories) {
        const std::string childForm = letterForm + toTableCodePage(name) + "\\";
        if (progress && !progress("Now searching...\r\n" + childForm + "\r\nPlease Wait...")) {
            return false;
        }
        if (!listTree(directory / name, childForm, device, out, progress)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string programListLine(const std::string& name, std::uint64_t size, const std::string& directory) {
    std::string line = name;
    if (name.size() > kNameColumns) {
        line += "\r\n";
        line += std::string(kNameColumns, ' ');
    } else {
        line.resize(kNameColumns, ' ');
    }
    std::string sizeText = " " + std::to_string(size) + " ";
    if (sizeText.size() < kSizeColumns) {
        sizeText.resize(kSizeColumns, ' ');
    }
    line += sizeText;
    line += directory;
    line += "\r\n";
    return line;
}

bool listProgramFiles(const std::filesystem::path& directory, const std::string& letterForm,
                      std::ostream& out, const ListingProgress& progress) {
    std::string form = letterForm;
    if (form.empty() || form.back() != '\\') {
        form += '\\';
    }
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return true;
    }
    return listTree(directory, form, info.st_dev, out, progress);
}

}  // namespace agent
