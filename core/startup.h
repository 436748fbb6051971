#pragma once
// The checks the program makes of its data directory before any window opens.

#include <QString>
#include <stdexcept>

// Data files missing at start; the program shows the message and ends.
class EMissingData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace core {

inline constexpr const char* kMissingDataMessage = "CAN'T FIND DATA FILES - CHECK WORKING DIRECTORY SETTING";

// The directory with exactly one trailing separator ("/" stays "/").
QString withTrailingSeparator(const QString& directory);

inline constexpr const char* kReadOnlyDataMessage =
    "This data directory cannot be written here (a read-only directory or file system). Its records can "
    "be viewed, but nothing can be changed or added.";

// Checks that `workDir` holds workstat.dbf (any letter case), else throws EMissingData; then creates its
// `data` subdirectory when missing (a file of that name counts as missing), throwing std::runtime_error
// when that fails. Nothing is created when the check fails, nor in a directory that cannot be written
// here (see dataDirectoryWritable): the program shows such a directory's records without it.
void prepareDataDirectory(const QString& workDir);

// False when this user cannot write in `workDir`: a file system mounted read-only, or a directory
// without write permission for this user.
bool dataDirectoryWritable(const QString& workDir);

}  // namespace core
