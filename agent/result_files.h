#pragma once
// The agent's result files in the data subdirectory of its directory: names, the random id of a run
// without a workstation number, and the file copies (template, captured files).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace agent {

// A captured file or the template larger than this is not copied.
inline constexpr std::uint64_t kMaxCopiedFileBytes = 16u * 1024u * 1024u;

// `name` inside `directory`, an existing entry of that name in any letter case when there is one.
std::filesystem::path entryPath(const std::filesystem::path& directory, const std::string& name);

// Five digits from 10000 to 10999 and 10000 to 99999 alike, drawn from the system's random source.
std::string drawResultId();

// The whole content of a regular file of at most `limit` bytes; false for anything else (missing,
// unreadable, not a regular file, too large).
bool readRegularFile(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes);

// Writes a new file with exactly `bytes`. With `exclusive` an existing file is refused (errno EEXIST)
// and left alone; otherwise it is replaced. A file left half-written is removed. False on failure.
bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes, bool exclusive);

// Puts `bytes` at `path` through a temporary file of the same directory renamed into place, so a
// reader sees the old file or the new one, never a part.
bool replaceFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace agent
