#pragma once
// File names are matched without regard to case, as on the shared directories the data lives on.

#include <filesystem>
#include <optional>

namespace fts {

// The existing file whose name equals the last part of `path` without regard to case, in the
// directory `path` names; an exact spelling wins over others. Empty when there is none.
std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& path);

}  // namespace fts
