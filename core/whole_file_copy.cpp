#include "core/whole_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <cerrno>

namespace core {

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
    const int source = ::open(from.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(source);
        return error;
    }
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
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        error = writeAll(copy, buffer, size_t(got));
        if (error)
            break;
    }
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
    const int source = ::open(from.toLocal8Bit().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(source);
        return error;
    }
    mode = unsigned(info.st_mode & 0777);
    content.clear();
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (got == 0)
            break;
        content.append(buffer, qsizetype(got));
    }
    ::close(source);
    return error;
}

}  // namespace core
