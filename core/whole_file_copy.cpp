#include "core/whole_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>

namespace core {
namespace {

// Opens the regular file `from` for reading, refusing a symbolic link, a directory or a device.
// Returns the descriptor, or minus the system error number.
int openRegular(const QString& from, struct stat& info) {
    const int fd = ::open(from.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -error;
    }
    return fd;
}

// Hands each piece read from `fd` to `each` (which returns 0 or a system error number) until the end.
// Returns 0, or the first error.
template <class Each>
int readPieces(int fd, Each each) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        if (const int error = each(buffer, size_t(got)))
            return error;
    }
}

}  // namespace

int writeAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(put);
    }
    return 0;
}

int copyWholeFile(const QString& from, const QString& to) {
    struct stat info {};
    const int source = openRegular(from, info);
    if (source < 0)
        return -source;
    const QFileInfo target(to);
    QByteArray scratch =
        (target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"))
            .toLocal8Bit();
    const int copy = ::mkstemp(scratch.data());
    if (copy < 0) {
        const int error = errno;
        ::close(source);
        return error;
    }
    int error = readPieces(source, [copy](const char* piece, size_t size) { return writeAll(copy, piece, size); });
    ::close(source);
    // The copy keeps the source's modes (programs stay runnable), and its owner may change it; a file
    // system without modes (a FAT diskette) ignores this.
    (void)::fchmod(copy, (info.st_mode & 0777) | S_IWUSR);
    if (!error && ::fsync(copy) != 0)
        error = errno;
    if (::close(copy) != 0 && !error)
        error = errno;
    if (!error && ::rename(scratch.constData(), to.toLocal8Bit().constData()) != 0)
        error = errno;
    if (error)
        ::unlink(scratch.constData());
    return error;
}

int readWholeFile(const QString& from, QByteArray& content, unsigned& mode) {
    struct stat info {};
    const int source = openRegular(from, info);
    if (source < 0)
        return -source;
    mode = unsigned(info.st_mode & 0777);
    content.clear();
    const int error = readPieces(source, [&content](const char* piece, size_t size) {
        content.append(piece, qsizetype(size));
        return 0;
    });
    ::close(source);
    return error;
}

}  // namespace core
