#pragma once
// Copies a file so that readers of the target only ever see the old file or the whole new one.

#include <QByteArray>
#include <QString>

namespace core {

// Copies the regular file `from` (a symbolic link is refused) to `to` through a scratch file beside
// `to` that is renamed into place once complete and on disk. The copy keeps the source's permissions,
// writable by its owner. Returns 0, or the system error number.
int copyWholeFile(const QString& from, const QString& to);

// Reads the regular file `from` (a symbolic link is refused) whole into `content`, and its
// permissions into `mode`. Returns 0, or the system error number.
int readWholeFile(const QString& from, QByteArray& content, unsigned& mode);

// Writes all `size` bytes to the open file `fd`, going on after a short write or an interrupted call.
// Returns 0, or the system error number.
int writeAll(int fd, const char* data, size_t size);

}  // namespace core
