#pragma once
// The `data` subdirectory of the data directory, where the agents and the audit-disk loader leave their
// results. The files there come from workstations, so only regular files (never links) count, names
// are matched without regard to case, and every change puts a whole file in place by one rename: a
// reader, or a merge that stopped half-way, finds either the old file or the new one.
//
// The folder's names are read once, at the first use, into a map that ignores letter case; the
// changes made through this object keep it current. A folder of thousands of results is thus never
// listed again to find one name. What others write into the folder meanwhile is not seen: the merge,
// the one user, must not run while agents are still writing there.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "inventory/result_file_steps.h"

namespace inventory {

class AuditFolder {
public:
    // `dataDirectory` as the forms write it (".\" or an absolute path; `\` read as `/`).
    explicit AuditFolder(const QString& dataDirectory);

    const QString& dataDirectory() const { return dataDirectory_; }
    // The subdirectory's path, as found on disk.
    const QString& path() const { return path_; }

    // The path of `name` there: the existing entry of that name in any letter case, else the name as
    // given. Empty for a name with directory parts.
    QString filePath(const QString& name) const;
    // The spelling on disk of an existing regular file of that name; empty when there is none.
    QString entryName(const QString& name) const;
    bool hasFile(const QString& name) const { return !entryName(name).isEmpty(); }
    // Regular files whose names match the wildcard pattern without regard to case, in name order.
    QStringList list(const QString& pattern) const;

    // Deletes the file; false when it was not there or could not be deleted.
    bool remove(const QString& name) const;
    // Renames `from` to `to`, replacing a file of that name (in any letter case) in one step. False when
    // `from` is missing or the rename failed; nothing is lost then.
    bool moveOver(const QString& from, const QString& to) const;
    // The merge's own changes, added to `run` (result_file_steps.h) to be done on the steps' thread:
    // the names here change at once, as if the steps were done. removeLater and moveOverLater are
    // false, adding nothing, where remove and moveOver would find nothing to do. `about` names the
    // result a failed step leaves in the folder (for removeLater, the file itself).
    bool removeLater(const QString& name, ResultFileSteps::Run& run) const;
    bool moveOverLater(const QString& from, const QString& to, const QString& about,
                       ResultFileSteps::Run& run) const;
    // `content` as a new file `name` (permissions `mode`), whatever entry of that name (in any letter
    // case) is there taken away first: a link left in its place is replaced, never followed. For a work
    // file of the merge's own, renamed into place once complete and built afresh by a merge that stopped
    // before, so it is not synced: no result waits for the disk. Throws std::runtime_error for a name
    // that cannot be a file here.
    void writeWorkFileLater(const QString& name, QByteArray content, unsigned mode, const QString& about,
                            ResultFileSteps::Run& run) const;
    // Steps handed over were not all done: the names are read from the disk again at their next use.
    void rereadNames() const;

    // How many times the folder's names were read from the disk.
    int directoryReads() const { return directoryReads_; }

private:
    struct Entry {
        QString name;  // as spelt on disk
        bool regular = false;
    };
    const Entry* find(const QString& name) const;
    // The entry remove and removeLater take away: a regular file or a link; null for anything else.
    const Entry* removable(const QString& name) const;
    void note(const QString& name, bool regular) const;
    void forget(const QString& name) const;

    QString dataDirectory_;
    QString path_;
    // Lower-cased name -> entry; read at the first use.
    mutable std::optional<QHash<QString, Entry>> entries_;
    mutable int directoryReads_ = 0;
};

}  // namespace inventory
