#pragma once
// File names as the program spells them, resolved against what is on disk. Stored and written paths may
// use `\` as the separator and any letter case ("Last.Dbf", ".\data\new.dbf"); on disk the files keep the
// spelling they were created with.

#include <filesystem>
#include <string>
#include <string_view>

namespace xbase {

// `\` becomes `/`; nothing else changes.
std::string normalizeSeparators(std::string_view path);

// Resolves each component of `path` against its directory's entries without regard to ASCII case.
// An exact match wins over a case-insensitive one. Components that exist nowhere are kept as written,
// so the result names where a new file would be created.
std::filesystem::path resolvePath(std::string_view path);

// True when resolvePath(path) names an existing file.
bool fileExists(std::string_view path);

// The companion file of a table with another extension: `new.dbf` with "FPT" finds `new.FPT` or
// `new.fpt` on disk; when none exists, the extension takes the case of the table's own extension.
std::filesystem::path companionFile(const std::filesystem::path& table, std::string_view extension);

}  // namespace xbase
