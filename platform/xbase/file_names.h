#pragma once
// File names as the program spells them, resolved against what is on disk. Stored and written paths may
// use `\` as the separator and any letter case ("Last.Dbf", ".\data\new.dbf"); on disk the files keep the
// spelling they were created with.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xbase {

// `\` becomes `/`; nothing else changes.
std::string normalizeSeparators(std::string_view path);

// Resolves each component of `path` against its directory's entries without regard to ASCII case.
// An exact match wins over a case-insensitive one, and the name all in lower or all in upper case over
// other spellings. Components that exist nowhere are kept as written, so the result names where a new
// file would be created. A name found in none of those three forms is looked for in the directory's
// listing; the listing of a directory that has not changed for a while is kept and used again for as
// long as the directory stays unchanged.
std::filesystem::path resolvePath(std::string_view path);

// True when resolvePath(path) names an existing file.
bool fileExists(std::string_view path);

// The companion file of a table with another extension: `new.dbf` with "FPT" finds `new.FPT` or
// `new.fpt` on disk; when none exists, the extension takes the case of the table's own extension.
std::filesystem::path companionFile(const std::filesystem::path& table, std::string_view extension);

// The two spellings of that companion looked for first: the extension in the case of the table's own
// extension, then in the other case.
std::array<std::filesystem::path, 2> companionSpellings(const std::filesystem::path& table,
                                                        std::string_view extension);

// How many directory listings the look-ups above have read in this process.
uint64_t directoryListings();

// False when this user cannot make or change files in `directory`: a file system mounted read-only, or
// a directory without write permission for this user. Any other failure of the check counts as writable,
// so that the operation itself reports it.
bool directoryWritable(const std::filesystem::path& directory);

}  // namespace xbase
