#include "agent/pending_result.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "agent/result_files.h"

namespace agent {

namespace {

constexpr const char* kPrefix = "~vka-";
constexpr int kCapturedFiles = 10;
constexpr int kLockAttempts = 5;

std::string lockName(const std::string& stem) {
    return kPrefix + stem + ".lock";
}

std::string reasonOf(int error) {
    return std::strerror(error);
}

// The lock file's descriptor, its flock held; -1 when another run holds it (heldElsewhere) or it
// cannot be had (error).
int takeLock(const std::filesystem::path& path, bool& heldElsewhere, std::string& error) {
    heldElsewhere = false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            error = reasonOf(errno);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK) {
                heldElsewhere = true;
            } else {
                error = reasonOf(why);
            }
            return -1;
        }
        // A run letting the stem go unlinks the lock file before it closes it: a lock taken on a file
        // that is no longer the one of that name holds nothing, and the open starts again.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return fd;
        }
        ::close(fd);
    }
    error = "its lock file keeps being replaced";
    return -1;
}

bool syncFile(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = reasonOf(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced) {
        error = reasonOf(errno);
    }
    ::close(fd);
    return synced;
}

}  // namespace

PendingResult::Hold PendingResult::hold(const std::filesystem::path& dataDirectory, const std::string& stem,
                                        std::unique_ptr<PendingResult>& out, std::string& error) {
    out.reset();
    bool heldElsewhere = false;
    const int fd = takeLock(dataDirectory / lockName(stem), heldElsewhere, error);
    if (fd < 0) {
        return heldElsewhere ? Hold::HeldElsewhere : Hold::Failed;
    }
    out.reset(new PendingResult(dataDirectory, stem, fd));
    out->removeTemporaries();  // a killed run's
    return Hold::Held;
}

PendingResult::PendingResult(std::filesystem::path dataDirectory, std::string stem, int lockFd)
    : dataDirectory_(std::move(dataDirectory)), stem_(std::move(stem)), lockFd_(lockFd) {}

PendingResult::~PendingResult() {
    removeTemporaries();
    // Unlinked while still held, so that no other run takes a lock on a file about to go.
    ::unlink((dataDirectory_ / lockName(stem_)).c_str());
    ::close(lockFd_);
}

std::filesystem::path PendingResult::hardwareTable() const {
    return entryPath(dataDirectory_, "HW" + stem_ + ".dbf");
}

std::filesystem::path PendingResult::programList() const {
    return entryPath(dataDirectory_, "FI" + stem_ + ".txt");
}

std::filesystem::path PendingResult::capturedFile(int k) const {
    return entryPath(dataDirectory_, stem_ + ".F" + std::to_string(k));
}

std::filesystem::path PendingResult::temporary(const std::string& suffix) const {
    return dataDirectory_ / (kPrefix + stem_ + suffix);
}

void PendingResult::removeTemporaries() const {
    ::unlink(hardwareTemporary().c_str());
    ::unlink(programListTemporary().c_str());
    for (int k = 1; k <= kCapturedFiles; ++k) {
        ::unlink(capturedTemporary(k).c_str());
    }
}

bool PendingResult::publish(std::string& error) {
    struct Step {
        std::filesystem::path from;
        std::filesystem::path to;
    };
    std::vector<Step> steps;
    for (const int k : captured_) {
        steps.push_back({capturedTemporary(k), capturedFile(k)});
    }
    steps.push_back({programListTemporary(), programList()});
    steps.push_back({hardwareTemporary(), hardwareTable()});  // last: it makes the result whole
    for (const Step& step : steps) {
        if (!syncFile(step.from, error)) {
            error = "'" + step.from.string() + "': " + error;
            return false;
        }
    }
    for (const Step& step : steps) {
        if (::rename(step.from.c_str(), step.to.c_str()) != 0) {
            error = "'" + step.to.string() + "': " + reasonOf(errno);
            return false;
        }
    }
    const int directory = ::open(dataDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);  // some file systems cannot sync a directory; the renames stand all the same
        ::close(directory);
    }
    return true;
}

void sweepAbandonedTemporaries(const std::filesystem::path& dataDirectory) {
    std::set<std::string> stems;
    DIR* dir = ::opendir(dataDirectory.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = kPrefix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // "~vka-8nnnnn-..." or "~vka-8nnnnn.lock": a run without a number.
        if (name.size() < prefix.size() + 7 || name.compare(0, prefix.size(), prefix) != 0 ||
            name[prefix.size()] != '8') {
            continue;
        }
        const std::string stem = name.substr(prefix.size(), 6);
        const char after = name[prefix.size() + 6];
        if (stem.find_first_not_of("0123456789") == std::string::npos && (after == '-' || after == '.')) {
            stems.insert(stem);
        }
    }
    ::closedir(dir);
    for (const auto& stem : stems) {
        std::unique_ptr<PendingResult> abandoned;
        std::string ignored;
        PendingResult::hold(dataDirectory, stem, abandoned, ignored);  // let go at once: its files go
    }
}

}  // namespace agent
