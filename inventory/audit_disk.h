#pragma once
// The audit disk: a removable disk (or any directory standing in for one) that carries the audit
// programs, the audit configuration and identification tables and the list of workstations to audit,
// for workstations the agents cannot reach over the network. Making a disk fills ws.dbf and copies the
// disk's file set to the disk's root; loading a disk that comes back copies its results into the
// `data` subdirectory of the data directory and stages the workstations typed in on it in new.dbf,
// where the audit merge picks everything up.
//
// A returning disk is outside input: only plain file names of regular files are taken, tables are
// read through before anything is copied, and every file is written beside its target and renamed
// into place, so a failure never leaves a half-copied file.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace inventory {

// The disk's audit program; its presence in a disk's root marks an audit disk.
inline constexpr const char* kAuditDiskMarker = "vka.exe";
// The empty table for workstations typed in on the disk; its presence marks a disk not yet loaded.
inline constexpr const char* kDiskNewWorkstations = "newws.dbf";
// What newws.dbf is renamed to on a loaded disk.
inline constexpr const char* kDiskLoadedMark = "newws.old";
// The result files a returning disk brings back, matched without regard to case.
inline const QStringList kAuditDiskResultMask = {QStringLiteral("HW*.DBF"), QStringLiteral("SW*.DBF"),
                                                 QStringLiteral("*.F*"), QStringLiteral("NEWWS.DBF")};

// One file of the disk's file set, copied from the data directory. The audit programs are whatever
// the site keeps there under these names (they keep their execute permission); tables take their
// memo and index files with them.
struct AuditDiskFile {
    const char* name;
    bool program;
};
// In the order they are written to the disk.
const std::vector<AuditDiskFile>& auditDiskFileSet();

// Workstation filters for the disk's list. A department or location value enters the condition as
// a string literal, so no value can change what the condition does.
QString rangeFilter(int start, int end);
QString deptFilter(const QString& deptNum);
QString locationFilter(const QString& location);

struct AuditDiskPlaces {
    QString dataDirectory = QStringLiteral(".\\");  // ".\\" as the forms write it, or a path
};

// Makes a disk in `diskRoot`: ws.dbf in the data directory (opened exclusively) is emptied and filled
// with the workstations satisfying `filter` (all when empty), then the file set is copied, stopping at
// the first copy that fails. True when every file was copied. When ws.dbf cannot be filled (in use, a
// data directory that cannot be written here), `problem`, if given, receives why.
bool makeAuditDisk(const AuditDiskPlaces& places, const QString& filter, const QString& diskRoot,
                   QString* problem = nullptr);

struct LoadDiskResult {
    enum Status {
        Loaded,
        LoadedNotMarked,     // loaded, but newws.dbf on the disk could not be renamed (write-protected)
        NotAuditDisk,        // no marker program on the disk
        AlreadyLoaded,       // no newws.dbf on the disk
        AlreadyMerged,       // loaded before without being marked, and merged since: nothing copied
        DamagedFiles,        // tables on the disk that cannot be read: nothing was copied
        CopyFailed,          // a copy into `data` failed: `error` is the system error number
        NoStagingTemplates,  // NEW.DBF / NEW.FPT could not be copied to new.dbf / new.FPT
        StagingFailed,       // new.dbf could not be written: `detail` says why
        DataNotWritable,     // `data` (`detail`) cannot be written here: nothing was copied
    };
    Status status = Loaded;
    int error = 0;
    QStringList files;  // the damaged files
    QString detail;
};

// Loads the disk in `diskRoot` into the `data` subdirectory. `checksPassed` runs once the disk has
// passed its checks (it is an audit disk, not yet loaded, not merged already: see
// core/merged_audit_disks.h), before anything is copied. Never
// changes the current directory.
LoadDiskResult loadAuditDisk(const AuditDiskPlaces& places, const QString& diskRoot,
                             const std::function<void()>& checksPassed = {});

// The message the load ends with.
QString loadDiskMessage(const LoadDiskResult& result);

}  // namespace inventory
