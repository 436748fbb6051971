#include "agent/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool readRegularFile(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes) {
    // Non-blocking, so that a named pipe put in a file's place cannot hold the agent.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= limit;
    bytes.clear();
    if (ok) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > limit) {
                ok = false;  // unreadable, or grown past the limit while read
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
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool replaceFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::path temporary;
    for (int attempt = 0; attempt < 20; ++attempt) {
        temporary = path.parent_path() / ("~" + path.filename().string() + "." + drawResultId() + ".tmp");
        if (writeWholeFile(temporary, bytes, true)) {
            if (::rename(temporary.c_str(), path.c_str()) == 0) {
                return true;
            }
            ::unlink(temporary.c_str());
            return false;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace agent
