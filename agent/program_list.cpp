#include "agent/program_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "agent/code_page.h"

namespace agent {

namespace {

constexpr std::size_t kNameColumns = 14;
constexpr std::size_t kSizeColumns = 16;

std::atomic<std::uint64_t> statCalls{0};

// What a listing needs of an entry. The directory entry's own type tells files from directories, so
// only the program files (for their size) and the subdirectories (for their file system, once opened)
// cost a status call; a disk of a million other files costs none for them.
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
    std::uint64_t size = 0;
};

bool hasExtension(const std::string& name, const char* extension) {
    const std::size_t length = std::char_traits<char>::length(extension);
    return name.size() > length && strcasecmp(name.c_str() + name.size() - length, extension) == 0;
}

bool isProgramName(const std::string& name) {
    return hasExtension(name, ".EXE") || hasExtension(name, ".COM");
}

// The status of an entry, its link not followed.
bool entryStatus(int directoryFd, const char* name, struct stat& info) {
    ++statCalls;
    return ::fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

unsigned char typeOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return DT_REG;
    }
    return S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
}

// The visible entries of an open directory that a listing looks at (program files and
// subdirectories), sorted by name without regard to case, as the workstation's file system lists them.
// Takes over `dir`.
std::vector<Entry> readEntries(DIR* dir) {
    std::vector<Entry> entries;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        Entry entry;
        entry.name = e->d_name;
        if (entry.name.empty() || entry.name[0] == '.') {
            continue;  // ".", ".." and hidden entries
        }
        entry.type = e->d_type;
        const bool program = isProgramName(entry.name);
        if (entry.type == DT_UNKNOWN) {
            // A file system that does not tell the type in the entry.
            struct stat info {};
            if (!entryStatus(fd, e->d_name, info)) {
                continue;
            }
            entry.type = typeOf(info);
            entry.size = static_cast<std::uint64_t>(info.st_size);
        } else if (entry.type == DT_REG && program) {
            struct stat info {};
            if (!entryStatus(fd, e->d_name, info) || !S_ISREG(info.st_mode)) {
                continue;  // gone, or replaced since the directory was read
            }
            entry.size = static_cast<std::uint64_t>(info.st_size);
        }
        if (entry.type == DT_DIR || (entry.type == DT_REG && program)) {
            entries.push_back(std::move(entry));
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int byCase = strcasecmp(a.name.c_str(), b.name.c_str());
        return byCase != 0 ? byCase < 0 : a.name < b.name;
    });
    return entries;
}

// Opens a directory for listing (through a link only where `followLink`); its file system's device
// in `device`. Null with errno set when it cannot be opened.
DIR* openDirectory(const std::filesystem::path& directory, bool followLink, dev_t& device) {
    const int fd =
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    ++statCalls;
    DIR* dir = ::fstat(fd, &info) == 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    device = info.st_dev;
    return dir;
}

bool listTree(DIR* dir, const std::filesystem::path& directory, const std::string& letterForm, dev_t device,
              std::ostream& out, const ListingProgress& progress) {
    const std::vector<Entry> entries = readEntries(dir);
    for (const char* extension : {".EXE", ".COM"}) {
        for (const auto& entry : entries) {
            if (entry.type == DT_REG && hasExtension(entry.name, extension)) {
                out << programListLine(toTableCodePage(entry.name), entry.size, letterForm);
            }
        }
    }
    // All subdirectories are collected before any is entered.
    std::vector<std::string> subdirectories;
    for (const auto& entry : entries) {
        if (entry.type == DT_DIR) {
            subdirectories.push_back(entry.name);
        }
    }
    for (const auto& name : subdirectories) {
        const std::string childForm = letterForm + toTableCodePage(name) + "\\";
        if (progress && !progress("Now searching...\r\n" + childForm + "\r\nPlease Wait...")) {
            return false;
        }
        dev_t childDevice = 0;
        DIR* child = openDirectory(directory / name, false, childDevice);
        if (child == nullptr) {
            continue;  // errors in listing are passed over
        }
        if (childDevice != device) {
            ::closedir(child);  // another file system mounted here: not this drive's
            continue;
        }
        if (!listTree(child, directory / name, childForm, device, out, progress)) {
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

ListingEnd listProgramFiles(const std::filesystem::path& directory, const std::string& letterForm,
                            std::ostream& out, const ListingProgress& progress, std::string* why) {
    std::string form = letterForm;
    if (form.empty() || form.back() != '\\') {
        form += '\\';
    }
    dev_t device = 0;
    DIR* dir = openDirectory(directory, true, device);
    if (dir == nullptr) {
        if (why != nullptr) {
            *why = errno == ENOTDIR ? "it is not a folder" : std::strerror(errno);
        }
        return ListingEnd::Unreadable;
    }
    return listTree(dir, directory, form, device, out, progress) ? ListingEnd::Done : ListingEnd::Stopped;
}

std::uint64_t programListStatusCalls() {
    return statCalls.load();
}

}  // namespace agent
