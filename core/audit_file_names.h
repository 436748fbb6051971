#pragma once
// Names of the files the audits leave for each workstation in the `data` subdirectory of the data
// directory: the captured files <n>.F1 .. <n>.F10 and the program list FI<n>.dbf. Each name is built from
// a workstation number and an index and checked to be a plain file name, so that it can only ever name
// a file inside `data`; an unusable number or index gives no name.

#include <QString>
#include <optional>

namespace core {

// The subdirectory as the program spells it; found on disk in any letter case.
inline constexpr const char* kAuditDataDirectory = "data";

// The number of captured files per workstation (F1 .. F10).
inline constexpr int kCapturedFileCount = 10;

// True for a name without directory parts: not empty, not "." or "..", no separator, no drive colon and
// no control character.
bool isPlainFileName(const QString& name);

// "<n>.F<index>" for index 1 .. 10 and a number that is not negative.
std::optional<QString> capturedFileName(qint64 wsNum, int index);

// "FI<n>.dbf" for a number that is not negative.
std::optional<QString> programListFileName(qint64 wsNum);

// The path of `name` in the `data` subdirectory of `dataDirectory` (empty: the current directory),
// with every part resolved against the disk without regard to case; empty when `name` is not plain.
QString auditDataFilePath(const QString& name, const QString& dataDirectory = {});

}  // namespace core
