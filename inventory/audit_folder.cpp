/*
 * Keeps a map of the folder's entries, built lazily: each key is a lower-cased name, and each
 * value holds the name as spelt on disk and whether the entry is a regular file. find fills the
 * map on its first use, and the other methods go through it, so the directory is listed once until
 * rereadNames drops the map. remove and moveOver change the disk first and then adjust the map.
 * The Later methods only push a step onto the run and adjust the map as though that step were
 * already done.
 */
#include "inventory/audit_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/audit_file_names.h"
#include "platform/xbase/file_names.h"

namespace inventory {

namespace {

QString resolved(const QString& path) {
    return QString::fromStdString(xbase::resolvePath(path.toStdString()).string());
}

// Key for the map: "HW12.DBF" and "hw12.dbf" both become "hw12.dbf", so they find the same entry.
QString keyOf(const QString& name) {
    return name.toLower();
}

}  // namespace

AuditFolder::AuditFolder(const QString& dataDirectory) : dataDirectory_(dataDirectory) {
    QString base = dataDirectory;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size test keeps a lone "/" from being chopped to nothing. ".\" becomes "./" and then
    // ".".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // An empty data directory stands for the current one.
    if (base.isEmpty())
        base = QStringLiteral(".");
    path_ = resolved(base + QLatin1Char('/') + QLatin1String(core::kAuditDataDirectory));
}

// Only the first call lists the directory and counts a read in directoryReads_. Later calls are a
// single hash look-up, returning null when no entry has the name in any letter case.
const AuditFolder::Entry* AuditFolder::find(const QString& name) const {
    if (!entries_) {
        entries_.emplace();
        ++directoryReads_;
        const QDir dir(path_);
        for (const QFileInfo& info : dir.entryInfoList(
                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            // Two names that differ only in letter case: the first in name order answers, as the
            // engine's own look-up would.
            const QString key = keyOf(info.fileName());
            // isFile follows links, so the isSymLink test is what keeps a link to a regular file
            // from counting as regular.
            if (!entries_->contains(key))
                entries_->insert(key, Entry{info.fileName(), info.isFile() && !info.isSymLink()});
        }
    }
    const auto found = entries_->constFind(keyOf(name));
    return found == entries_->constEnd() ? nullptr : &found.value();
}

// Calling find first makes sure the map exists before the insert. An entry with the same key is
// replaced, taking the new spelling.
void AuditFolder::note(const QString& name, bool regular) const {
    find(name);
    entries_->insert(keyOf(name), Entry{name, regular});
}

void AuditFolder::forget(const QString& name) const {
    find(name);
    entries_->remove(keyOf(name));
}

// An entry of the name, regular or not, gives its on-disk spelling. Writing "HW5.dbf" where
// "hw5.DBF" exists therefore targets the existing file.
QString AuditFolder::filePath(const QString& name) const {
    if (!core::isPlainFileName(name))
        return {};
    const Entry* entry = find(name);
    return path_ + QLatin1Char('/') + (entry ? entry->name : name);
}

// Only regular entries answer. A directory or link of that name gives an empty string, as an
// unknown name does.
QString AuditFolder::entryName(const QString& name) const {
    if (!core::isPlainFileName(name))
        return {};
    const Entry* entry = find(name);
    return entry && entry->regular ? entry->name : QString();
}

QStringList AuditFolder::list(const QString& pattern) const {
    // Called only so that the map is loaded; the entry it finds is not used.
    find(pattern);
    const QRegularExpression match(QRegularExpression::wildcardToRegularExpression(
                                       pattern, QRegularExpression::UnanchoredWildcardConversion),
                                   QRegularExpression::CaseInsensitiveOption);
    // The unanchored conversion is anchored here, so the pattern must match the whole name:
    // "hw*.dbf" matches "HW12.DBF" but not "oldhw1.dbf".
    const QRegularExpression whole(QRegularExpression::anchoredPattern(match.pattern()),
                                   match.patternOptions());
    QStringList names;
    for (const Entry& entry : *entries_)
        if (entry.regular && whole.match(entry.name).hasMatch())
            names << entry.name;
    // Case-insensitive order: "HW1.dbf" comes before "hw10.dbf" because '.' sorts before '0'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

const AuditFolder::Entry* AuditFolder::removable(const QString& name) const {
    const Entry* entry = core::isPlainFileName(name) ? find(name) : nullptr;
    // A link left where a result belongs is taken away as well; what it points to is not touched.
    if (!entry || (!entry->regular && !QFileInfo(path_ + QLatin1Char('/') + entry->name).isSymLink()))
        return nullptr;
    return entry;
}

// The map is changed only after the delete succeeds, so a failed delete leaves the name known.
bool AuditFolder::remove(const QString& name) const {
    const Entry* entry = removable(name);
    if (!entry || !QFile::remove(path_ + QLatin1Char('/') + entry->name))
        return false;
    forget(name);
    return true;
}

bool AuditFolder::moveOver(const QString& from, const QString& to) const {
    const QString source = entryName(from);
    const QString target = filePath(to);
    if (source.isEmpty() || target.isEmpty())
        return false;
    if (std::rename(QFile::encodeName(path_ + QLatin1Char('/') + source).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return false;
    // The target's spelling comes from filePath, so the map records the name the rename actually
    // used.
    const QString targetName = QFileInfo(target).fileName();
    forget(source);
    note(targetName, true);
    return true;
}

// Nothing touches the disk here. The step carries the encoded full path and the entry's own
// spelling as its `about` text. The name is forgotten at once, so later look-ups already see the
// file as gone.
bool AuditFolder::removeLater(const QString& name, ResultFileSteps::Run& run) const {
    const Entry* entry = removable(name);
    if (!entry)
        return false;
    const QString path = path_ + QLatin1Char('/') + entry->name;
    run.push_back({ResultFileSteps::Step::Kind::Remove, QFile::encodeName(path), {}, {}, 0, entry->name});
    forget(name);
    return true;
}

bool AuditFolder::moveOverLater(const QString& from, const QString& to, const QString& about,
                                ResultFileSteps::Run& run) const {
    const QString source = entryName(from);
    const QString target = filePath(to);
    if (source.isEmpty() || target.isEmpty())
        return false;
    // The source uses its on-disk spelling and the target uses the spelling of any entry it
    // replaces, both encoded for the file system.
    run.push_back({ResultFileSteps::Step::Kind::Rename, QFile::encodeName(path_ + QLatin1Char('/') + source),
                   QFile::encodeName(target), {}, 0, about});
    forget(source);
    note(QFileInfo(target).fileName(), true);
    return true;
}

// A name that filePath refuses is the only failure, and it is reported as an exception carrying
// the system's text for EINVAL.
void AuditFolder::writeWorkFileLater(const QString& name, QByteArray content, unsigned mode,
                                     const QString& about, ResultFileSteps::Run& run) const {
    const QString target = filePath(name);
    if (target.isEmpty())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(name, QString::fromLocal8Bit(std::strerror(EINVAL)))
                                     .toLocal8Bit()
                                     .toStdString());
    run.push_back({ResultFileSteps::Step::Kind::WriteNew, QFile::encodeName(target), {}, std::move(content),
                   mode, about});
    // Forget and then note: whatever entry held the name, a link included, is replaced in the map
    // by a regular file under the target's spelling.
    forget(name);
    note(QFileInfo(target).fileName(), true);
}

// Dropping the map makes the next find list the directory again and count another read.
void AuditFolder::rereadNames() const {
    entries_.reset();
}

}  // namespace inventory
