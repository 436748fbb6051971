#pragma once
// The program list FI<n>.txt: one line per program file (*.EXE, then *.COM) of a directory tree.
//   columns 1-14   the file name, padded with blanks; a name of 15 characters or more stands alone on
//                  its line and the rest follows on the next line after 14 blanks;
//   columns 15-30  a blank, the size in bytes, a blank, padded with blanks;
//   from column 31 the directory in drive-letter form ending with a backslash ("C:\SUB\").
// Lines end with CR LF; names are in the tables' code page.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace agent {

// Told "Now searching..." CR LF + a subdirectory's drive-letter form + CR LF + "Please Wait..." before
// the subdirectory is listed: the place where the listing yields. False stops the listing.
using ListingProgress = std::function<bool(const std::string& text)>;

// One entry of the list, name and directory already in the tables' code page.
std::string programListLine(const std::string& name, std::uint64_t size, const std::string& directory);

enum class ListingEnd {
    Done,
    Stopped,     // progress stopped the listing; `out` holds only part of the tree
    Unreadable,  // `directory` itself cannot be listed: nothing was written
};

// Lists the tree under `directory` (the drive-letter form of which is `letterForm`, e.g. "C:\"),
// writing to `out`. Hidden entries (names beginning with ".") and everything but regular files and
// directories are passed over; symbolic links are not followed and the walk stays on the file system
// of `directory`. Errors below `directory` are passed over. `progress` (may be empty) is told each
// subdirectory. Each program file and each directory costs one status call; other entries none, as
// the directory entry tells their type. On Unreadable `why` (when given) holds the reason.
ListingEnd listProgramFiles(const std::filesystem::path& directory, const std::string& letterForm,
                            std::ostream& out, const ListingProgress& progress, std::string* why = nullptr);

// The status calls listings of this process have made, for tests and measurements.
std::uint64_t programListStatusCalls();

}  // namespace agent
