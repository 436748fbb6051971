#pragma once
// File work behind the configuration notebook: removing the agents' captured copies of a capture file,
// copying a file without ever leaving a half-written one behind, and writing the main window's
// background picture.

#include <QString>
#include <filesystem>

namespace admin {

// Deletes the captured copies `mask` names inside the data directory, e.g. "Data\*.F3": every file of the
// subdirectory (found without regard to letter case) whose name matches the pattern, letter case
// ignored. Only that one directory is searched; subdirectories are never entered. A file that cannot be
// deleted is skipped. Returns how many were deleted.
int DeleteRange(const std::filesystem::path& dataDirectory, const QString& mask);

// Copies `from` to `to` through a scratch file beside `to` that is renamed into place once complete,
// so `to` is either the whole copy or what it was before. Only a regular file is copied. When
// `overwrite` is false an existing `to` is left alone and the copy fails. False, with the reason, when
// it failed.
bool copyFileInPlace(const std::filesystem::path& from, const std::filesystem::path& to, bool overwrite,
                     QString* why = nullptr);

enum class BackgroundResult { Saved, InvalidImage, WriteFailed };

// Reads the picture `chosen` (a bitmap or an icon) and writes it as the bitmap `back.bmp` of the data
// directory. The file is written beside and renamed into place, so on any failure the previous
// back.bmp stays as it was.
BackgroundResult saveBackground(const QString& chosen, const std::filesystem::path& dataDirectory,
                                QString* why = nullptr);

}  // namespace admin
