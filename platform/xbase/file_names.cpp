#include "platform/xbase/file_names.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace xbase {
namespace {

std::atomic<uint64_t> listingsRead{0};

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// What tells one state of a directory from another: any entry created, removed or renamed there
// changes its modification time (and change time).
struct DirectoryStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const DirectoryStamp& o) const {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool stampOf(const fs::path& dir, DirectoryStamp& stamp) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    stamp = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
    return true;
}

// A directory's names, lower-cased, each to the first spelling the listing gave.
using NameMap = std::unordered_map<std::string, std::string>;

// A listing is kept only when the directory had not changed for this long before it was read. A
// change that lands in the same tick of the file system's clock as the one before leaves the
// modification time as it was; a listing read within that tick could then miss a file without the
// stamp ever telling. Once the stamp is older than any tick (and than the clock skew of a file server
// within reason), every later change moves it.
constexpr std::chrono::seconds kSettled{2};

struct CachedListing {
    DirectoryStamp stamp;
    NameMap names;
};

// Listings of directories that are not being changed, so that a name looked for again and again
// (a companion file that a table does not have) costs one stat of the directory, not a listing.
class ListingCache {
public:
    // The entry of `dir` named `name` in any letter case; empty when there is none.
    std::string find(const fs::path& dir, const std::string& name) {
        const fs::path listed = dir.empty() ? fs::path(".") : dir;
        const std::string key = listed.string();
        const std::string wanted = lowerCase(name);
        const auto now = std::chrono::system_clock::now();
        DirectoryStamp stamp;
        if (!stampOf(listed, stamp))
            return {};
        {
            std::lock_guard lock(mutex_);
            if (const auto it = listings_.find(key); it != listings_.end()) {
                if (it->second.stamp == stamp) {
                    const auto found = it->second.names.find(wanted);
                    return found == it->second.names.end() ? std::string() : found->second;
                }
                listings_.erase(it);
            }
        }
        NameMap names;
        if (!read(listed, names))
            return {};
        const auto found = names.find(wanted);
        std::string result = found == names.end() ? std::string() : found->second;
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(stamp.modified.tv_sec) +
                std::chrono::nanoseconds(stamp.modified.tv_nsec)));
        if (now - modified >= kSettled) {
            std::lock_guard lock(mutex_);
            if (listings_.size() >= kMaxDirectories)
                listings_.clear();
            listings_[key] = CachedListing{stamp, std::move(names)};
        }
        return result;
    }

private:
    static constexpr size_t kMaxDirectories = 32;

    static bool read(const fs::path& dir, NameMap& names) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec)
            return false;
        ++listingsRead;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::string entryName = it->path().filename().string();
            names.try_emplace(lowerCase(entryName), entryName);
        }
        return !ec;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, CachedListing> listings_;
};

ListingCache& listingCache() {
    static ListingCache cache;
    return cache;
}

// The entry of `dir` named like one of `candidates` (tried in order, the first as written), else like
// the first in any letter case; the first candidate itself when there is none. Each candidate, and the
// name all in lower and all in upper case, costs one stat; only a name found in none of these forms
// needs the directory's listing.
fs::path resolveIn(const fs::path& dir, const std::vector<std::string>& candidates) {
    const std::string& name = candidates.front();
    std::vector<std::string> tried;
    auto tryName = [&](const std::string& candidate) {
        for (const auto& t : tried)
            if (t == candidate)
                return false;
        tried.push_back(candidate);
        return present(dir / candidate);
    };
    for (const auto& candidate : candidates)
        if (tryName(candidate))
            return dir / candidate;
    for (const std::string& candidate : {lowerCase(name), upperCase(name)})
        if (tryName(candidate))
            return dir / candidate;
    const std::string found = listingCache().find(dir, name);
    return dir / (found.empty() ? name : found);
}

}  // namespace

std::string normalizeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

fs::path resolvePath(std::string_view path) {
    fs::path p(normalizeSeparators(path));
    fs::path out;
    bool first = true;
    for (const auto& part : p) {
        std::string name = part.string();
        if (first && p.has_root_directory() && name == "/") {
            out = "/";
        } else if (name == "." || name == ".." || name.empty()) {
            out /= name;
        } else {
            out = resolveIn(out, {name});
        }
        first = false;
    }
    return out;
}

bool fileExists(std::string_view path) {
    std::error_code ec;
    return fs::is_regular_file(resolvePath(path), ec);
}

std::array<fs::path, 2> companionSpellings(const fs::path& table, std::string_view extension) {
    const std::string tableExt = table.extension().string();
    const bool lower = tableExt.size() > 1 && tableExt[1] >= 'a' && tableExt[1] <= 'z';
    fs::path same = table;
    same.replace_extension("." + (lower ? lowerCase(extension) : upperCase(extension)));
    fs::path other = table;
    other.replace_extension("." + (lower ? upperCase(extension) : lowerCase(extension)));
    return {same, other};
}

fs::path companionFile(const fs::path& table, std::string_view extension) {
    const auto spellings = companionSpellings(table, extension);
    return resolveIn(table.parent_path(),
                     {spellings[0].filename().string(), spellings[1].filename().string()});
}

uint64_t directoryListings() {
    return listingsRead.load();
}

bool directoryWritable(const fs::path& directory) {
    if (::access(directory.c_str(), W_OK) == 0)
        return true;
    return errno != EROFS && errno != EACCES && errno != EPERM;
}

}  // namespace xbase
