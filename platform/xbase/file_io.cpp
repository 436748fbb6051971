#include "platform/xbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/xbase/error.h"

namespace xbase::io {
namespace {
std::atomic<int> gAttempts{5};
std::atomic<int> gPauseMs{20};
}  // namespace

int openFile(const std::string& path, bool readOnly) {
    const int fd = openFileIfPresent(path, readOnly);
    if (fd < 0)
        throw IoError(path, "open", ENOENT);
    return fd;
}

int openFileIfPresent(const std::string& path, bool readOnly) {
    // O_NONBLOCK so that a FIFO planted under a table's name cannot hang the program; only regular
    // files are accepted
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT)
        return -1;
    if (fd < 0)
        throw IoError(path, "open", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IoError(path, "open (not a regular file)", EINVAL);
    }
    return fd;
}

int createFile(const std::string& path, bool overwrite) {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        throw IoError(path, "create", errno);
    return fd;
}

void closeFile(int fd) {
    if (fd >= 0)
        ::close(fd);
}

uint64_t fileSize(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw IoError(path, "stat", errno);
    return uint64_t(st.st_size);
}

size_t readAt(int fd, uint64_t offset, std::span<char> out, const std::string& path) {
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(path, "read", errno);
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

void writeAt(int fd, uint64_t offset, std::span<const char> data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw IoError(path, "write", errno);
        }
        done += size_t(n);
    }
}

void truncateFile(int fd, uint64_t size, const std::string& path) {
    if (::ftruncate(fd, off_t(size)) != 0)
        throw IoError(path, "truncate", errno);
}

void syncFile(int fd, const std::string& path) {
    if (::fsync(fd) != 0)
        throw IoError(path, "sync", errno);
}

void syncDirectory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw IoError(dir, "open the directory", errno);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (rc != 0 && err != EINVAL)  // some file systems cannot sync a directory: nothing more to do there
        throw IoError(dir, "sync", err);
}

bool isFileAt(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || ::stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool tryLock(int fd, uint64_t start, uint64_t length, LockKind kind, const std::string& path) {
    struct flock fl {};
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return true;
    if (errno == EAGAIN || errno == EACCES)
        return false;
    throw IoError(path, "lock", errno);
}

bool lockedByOthers(int fd, uint64_t start, uint64_t length, const std::string& path) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
        throw IoError(path, "test a lock", errno);
    return fl.l_type != F_UNLCK;
}

void unlock(int fd, uint64_t start, uint64_t length) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

bool lockWithRetry(int fd, uint64_t start, uint64_t length, LockKind kind, const std::string& path) {
    int attempts = gAttempts.load();
    for (int i = 0; i < attempts; ++i) {
        if (tryLock(fd, start, length, kind, path))
            return true;
        if (i + 1 < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(gPauseMs.load()));
    }
    return false;
}

void setRetry(int attempts, int pauseMs) {
    gAttempts = attempts < 1 ? 1 : attempts;
    gPauseMs = pauseMs < 0 ? 0 : pauseMs;
}

}  // namespace xbase::io
