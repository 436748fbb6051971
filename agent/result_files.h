#pragma once
// The agent's result files in the data subdirectory of its directory: names, the random id of a run
// without a workstation number, and the file copies (template, captured files).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace agent {

// A captured file or the template larger than this is not copied.
inline constexpr std::uint64_t kMaxCopiedFileBytes = 16u * 1024u * 1024u;

// `name` inside `directory`, an existing entry of that name in any letter case when there is one.
std::filesystem::path entryPath(const std::filesystem::path& directory, const std::string& name);

// Five digits from 10000 to 10999 and 10000 to 99999 alike, drawn from the system's random source.
std::string drawResultId();

// The whole content of a regular file of at most `limit` bytes; false for anything else (missing,
// unreadable, not a regular file, too large), with the reason in `why` where it is given.
bool readRegularFile(const std::filesystem::path& path, std::uint64_t limit, std::string& bytes,
                     std::string* why = nullptr);

// The number of records an xBase table's header gives, when the file is long enough to hold them;
// nullopt for a file that cannot be read or is no whole table.
std::optional<std::uint32_t> tableRecordCount(const std::filesystem::path& path);

// Writes a new file with exactly `bytes`. With `exclusive` an existing file is refused (errno EEXIST)
// and left alone; otherwise it is replaced. A file left half-written is removed. False on failure,
// with errno telling why.
bool writeWholeFile(const std::filesystem::path& path, const std::string& bytes, bool exclusive);

}  // namespace agent
