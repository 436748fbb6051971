#pragma once
// Thin wrappers over POSIX file calls that throw IoError, and the open-file-description locks the engine
// uses between cursors and processes. Internal to the engine.

#include <cstdint>
#include <span>
#include <string>

namespace xbase::io {

int openFile(const std::string& path, bool readOnly);     // throws IoError
// As openFile, but -1 when there is no file at `path`: for files whose absence is the usual case.
int openFileIfPresent(const std::string& path, bool readOnly);
int createFile(const std::string& path, bool overwrite);  // throws IoError
void closeFile(int fd);
uint64_t fileSize(int fd, const std::string& path);
// Reads up to out.size() bytes at `offset`; returns the count read (short only at end of file).
size_t readAt(int fd, uint64_t offset, std::span<char> out, const std::string& path);
void writeAt(int fd, uint64_t offset, std::span<const char> data, const std::string& path);
void truncateFile(int fd, uint64_t size, const std::string& path);
void syncFile(int fd, const std::string& path);
// Makes the renames and creations in `dir` durable.
void syncDirectory(const std::string& dir);
// True when `fd` is the file now at `path` (not one renamed over or removed since it was opened).
bool isFileAt(int fd, const std::string& path);

// Lock regions. Records lock one byte each past any real file size, so no reader of the bytes is
// hindered; the file lock covers every record byte, so it conflicts with any record lock.
inline constexpr uint64_t kLockBase = 0x40000000ULL;        // record n locks kLockBase + n
inline constexpr uint64_t kLockRecords = 0x3FFFFFFFULL;     // record byte span
inline constexpr uint64_t kHeaderLockByte = kLockBase - 1;  // appends and header writes
inline constexpr uint64_t kOpenLockByte =
    kLockBase - 2;  // shared by every open, exclusive by exclusive opens
// Shared by every running operation that marked the table (pack_files.h); taken exclusively to mend the
// table after one that a crash stopped.
inline constexpr uint64_t kOperationLockByte = kLockBase - 3;

enum class LockKind { Shared, Exclusive };

// One non-blocking attempt on [start, start+length); true when granted. Throws IoError on anything but a
// conflict.
bool tryLock(int fd, uint64_t start, uint64_t length, LockKind kind, const std::string& path);
void unlock(int fd, uint64_t start, uint64_t length);
// Whether another open file description holds a lock on [start, start+length) that an exclusive lock
// would conflict with. Works on descriptors opened read-only too.
bool lockedByOthers(int fd, uint64_t start, uint64_t length, const std::string& path);
// Bounded retry around tryLock.
bool lockWithRetry(int fd, uint64_t start, uint64_t length, LockKind kind, const std::string& path);
void setRetry(int attempts, int pauseMs);

}  // namespace xbase::io
