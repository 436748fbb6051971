#include "agent/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/xbase/file_names.h"

namespace agent {

std::filesystem::path entryPath(const std::filesystem::path& directory, const std::string& name) {
    return xbase::resolvePath((directory / name).string());
}

std::string drawResultId() {
    std::random_device source;
    // The whole part of 99999 x r + 10000 for r uniform in [0, 1), cut to its first five characters.
    std::uniform_int_distribution<int> draw(10000, 109998);
    return std::to_string(draw(source)).substr(0, 5);
}

bool readRegularFile(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes,
                     std::string* why) {
    const auto refuse = [why](const std::string& reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    // Non-blocking, so that a named pipe put in a file's place cannot hold the agent.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse(std::strerror(errno));
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) {
        ::close(fd);
        return refuse(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a plain file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        return refuse("it is larger than " + std::to_string(limit >> 20) + " MB");
    }
    bytes.clear();
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
                ok = false;  // unreadable, or grown past the limit while read
                refuse(n < 0 ? std::strerror(errno) : "it grew while it was read");
                break;
            }
            if (n == 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return ok;
}

std::optional<std::uint32_t> tableRecordCount(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    unsigned char header[12];
    struct stat info {};
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    if (!read) {
        return std::nullopt;
    }
    const std::uint32_t count =
        header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
    const std::uint64_t headerLength = header[8] | (header[9] << 8);
    const std::uint64_t recordLength = header[10] | (header[11] << 8);
    if (headerLength < 32 || recordLength == 0 ||
        static_cast<std::uint64_t>(info.st_size) < headerLength + count * recordLength) {
        return std::nullopt;
    }
    return count;
}

namespace {

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes, bool exclusive) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int error = written ? errno : writeError;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace agent
