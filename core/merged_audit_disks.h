#pragma once
// Which audit disks the merge has taken in. A disk that could not be marked as loaded (write-protected)
// would otherwise load again after its merge, and its typed-in workstations without a number would
// each become a second workstation. So a load notes the disk's signature beside the staging table
// (new.sig in `data`), and the merge that appends the staged workstations adds it to the list of
// merged disks (merged.lst in `data`); a disk whose signature is on that list is not loaded again.
//
// A signature is taken over the names (any letter case), sizes and modification times of the
// disk's result files: the same disk audited again gives another. Both files are written whole
// through a scratch file renamed into place.

#include <QString>
#include <QStringList>

namespace core {

inline constexpr const char* kStagedDiskFile = "new.sig";
inline constexpr const char* kMergedDisksFile = "merged.lst";

// The signature of the files `names` in `diskRoot`.
QString auditDiskSignature(const QString& diskRoot, const QStringList& names);

// `dataFolder` is the `data` subdirectory itself.
bool auditDiskWasMerged(const QString& dataFolder, const QString& signature);
// Notes the disk staged in new.dbf; false when it could not be written.
bool noteStagedAuditDisk(const QString& dataFolder, const QString& signature);
// The disk staged in new.dbf, or empty (none noted, or staged before disks were noted).
QString stagedAuditDisk(const QString& dataFolder);
// Adds `signature` to the merged disks; false when the list could not be written.
bool recordMergedAuditDisk(const QString& dataFolder, const QString& signature);

}  // namespace core
