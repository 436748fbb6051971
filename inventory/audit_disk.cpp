#include "inventory/audit_disk.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "core/audit_file_names.h"
#include "core/merged_audit_disks.h"
#include "core/whole_file_copy.h"
#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/quoting.h"
#include "platform/xbase/table.h"

namespace inventory {
namespace {

namespace fs = std::filesystem;

// ".\\" and "" as the forms write the data directory, as a path the file calls take.
QString directoryPath(const QString& directory) {
    QString path = directory;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.isEmpty() ? QStringLiteral(".") : path;
}

// `name` in `directory`, an existing entry of that name in any letter case when there is one.
QString entryIn(const QString& directory, const QString& name) {
    const QString wanted = directoryPath(directory) + QLatin1Char('/') + name;
    return QString::fromStdString(xbase::resolvePath(wanted.toStdString()).string());
}

bool isFile(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QString companion(const QString& table, const char* extension) {
    return QString::fromStdString(xbase::companionFile(fs::path(table.toStdString()), extension).string());
}

// The disk's programs are taken from the data directory.
QString programSource(const AuditDiskPlaces& places, const QString& name) {
    return entryIn(places.dataDirectory, name);
}

// Copies a table with the memo and index files it has beside it.
int copyTable(const QString& source, const QString& target) {
    if (const int error = core::copyWholeFile(source, target))
        return error;
    for (const char* extension : {"FPT", "CDX"}) {
        const QString from = companion(source, extension);
        if (isFile(from))
            if (const int error = core::copyWholeFile(from, companion(target, extension)))
                return error;
    }
    return 0;
}

// True when every record of the table at `path` (a regular file) can be read, memos included.
bool readsThrough(const QString& path) {
    if (!isFile(path))
        return false;
    try {
        auto table = xbase::Table::open(path.toStdString(), xbase::OpenOptions{true, false});
        const int fields = int(table->fields().size());
        const uint32_t count = table->physicalCount();
        for (uint32_t recno = 1; recno <= count; ++recno) {
            if (!table->goTo(recno))
                return false;
            for (int field = 0; field < fields; ++field)
                table->get(field);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

const QStringList& typedInFields() {
    static const QStringList names = {
        QStringLiteral("WS_NUM"),    QStringLiteral("NAME"),      QStringLiteral("POSITION"),
        QStringLiteral("PHONE"),     QStringLiteral("PHONE_EXT"), QStringLiteral("MODEM"),
        QStringLiteral("MODEM_EXT"), QStringLiteral("FAX"),       QStringLiteral("FAX_EXT"),
        QStringLiteral("DEPT_NUM"),  QStringLiteral("DEPT"),      QStringLiteral("LOCATION"),
        QStringLiteral("NETWORK"),   QStringLiteral("ID_1"),      QStringLiteral("ID_2"),
        QStringLiteral("ID_3"),      QStringLiteral("ID_4")};
    return names;
}

struct TypedInWorkstation {
    QVector<QVariant> values;  // in the order of typedInFields()
    QString note;
};

// Every workstation typed in on the disk, read whole before the staging table is touched.
std::vector<TypedInWorkstation> readTypedIn(const QString& path) {
    const QFileInfo info(path);
    data::TTable table;
    table.setDatabaseName(info.absolutePath());
    table.setTableName(info.fileName());
    table.setReadOnly(true);
    table.open();
    std::vector<TypedInWorkstation> rows;
    for (table.first(); !table.eof(); table.next()) {
        TypedInWorkstation row;
        for (const QString& name : typedInFields())
            row.values << table.fieldByName(name)->value();
        for (const char* line : {"WORKCOM1", "WORKCOM2", "WORKCOM3"})
            row.note += withoutTrailingBlanks(table.fieldByName(QString::fromLatin1(line))->asString()) +
                        QStringLiteral("\r\n");
        rows.push_back(std::move(row));
    }
    return rows;
}

// How a staged workstation is recognised when a disk brings it again: by its number, or, typed in
// without one, by its name.
QString stagedIdentity(int number, const QString& name) {
    return number != 0 ? QString::number(number) : QStringLiteral("name:") + name.trimmed().toUpper();
}

// Puts the typed-in workstations into the staging table. A workstation staged by an earlier disk and
// not merged yet stays, unless this disk brings the same workstation again (the same disk loaded a
// second time, or a later disk with the same number): then this disk's record replaces it.
void stageTypedIn(const QString& stagingPath, const std::vector<TypedInWorkstation>& rows) {
    const qsizetype nameAt = typedInFields().indexOf(QStringLiteral("NAME"));
    QSet<QString> incoming;
    for (const auto& row : rows)
        incoming.insert(stagedIdentity(row.values.front().toInt(), row.values[nameAt].toString()));

    const QFileInfo info(stagingPath);
    data::TTable table;
    table.setDatabaseName(info.absolutePath());
    table.setTableName(info.fileName());
    table.open();
    data::TField* wsNum = table.fieldByName(QStringLiteral("WS_NUM"));
    data::TField* name = table.fieldByName(QStringLiteral("NAME"));
    table.first();
    while (!table.eof()) {
        if (incoming.contains(stagedIdentity(wsNum->asInteger(), name->asString())))
            table.deleteRecord();
        else
            table.next();
    }
    for (const auto& row : rows) {
        table.append();
        for (int k = 0; k < typedInFields().size(); ++k)
            table.fieldByName(typedInFields()[k])->setValue(row.values[k]);
        table.fieldByName(QStringLiteral("NOTE"))->setAsString(row.note);
        table.post();
    }
    table.close();
}

}  // namespace

const std::vector<AuditDiskFile>& auditDiskFileSet() {
    static const std::vector<AuditDiskFile> files = {
        {kAuditDiskMarker, true}, {"nw.exe", true},     {"hw.exe", true},       {"auditcfg.dbf", false},
        {"devprobe.dbf", false},  {"newws.dbf", false}, {"program.dbf", false}, {"swaudit.dbf", false},
        {"userflds.dbf", false},  {"ws.dbf", false}};
    return files;
}

QString rangeFilter(int start, int end) {
    return QStringLiteral("(WS_NUM >= %1) .AND. (WS_NUM <= %2)").arg(start).arg(end);
}

QString deptFilter(const QString& deptNum) {
    return QString::fromStdString(
        xbase::stringCondition("UPPER(DEPT_NUM)", "=", deptNum.toStdString(), true));
}

QString locationFilter(const QString& location) {
    return QString::fromStdString(
        xbase::stringCondition("UPPER(LOCATION)", "=", location.toStdString(), true));
}

bool makeAuditDisk(const AuditDiskPlaces& places, const QString& filter, const QString& diskRoot,
                   QString* problem) {
    try {
        data::TTable ws;
        ws.setDatabaseName(places.dataDirectory);
        ws.setTableName(QStringLiteral("ws.dbf"));
        ws.setExclusive(true);
        ws.open();
        data::TApollo engine(&ws);
        engine.zap();
        engine.appendFrom(entryIn(places.dataDirectory, QStringLiteral("workstat.dbf")), filter);
        ws.close();
    } catch (const std::exception& e) {
        if (problem)
            *problem = QString::fromUtf8(e.what());
        return false;
    }
    if (diskRoot.isEmpty() || !QFileInfo(diskRoot).isDir())
        return false;
    for (const AuditDiskFile& file : auditDiskFileSet()) {
        const QString name = QString::fromLatin1(file.name);
        const QString target = entryIn(diskRoot, name);
        const int error = file.program ? core::copyWholeFile(programSource(places, name), target)
                                       : copyTable(entryIn(places.dataDirectory, name), target);
        if (error)
            return false;
    }
    return true;
}

LoadDiskResult loadAuditDisk(const AuditDiskPlaces& places, const QString& diskRoot,
                             const std::function<void()>& checksPassed) {
    LoadDiskResult result;
    if (diskRoot.isEmpty() || !isFile(entryIn(diskRoot, QString::fromLatin1(kAuditDiskMarker)))) {
        result.status = LoadDiskResult::NotAuditDisk;
        return result;
    }
    const QString diskNewWs = entryIn(diskRoot, QString::fromLatin1(kDiskNewWorkstations));
    if (!QFileInfo::exists(diskNewWs)) {
        result.status = LoadDiskResult::AlreadyLoaded;
        return result;
    }
    // Only plain names of regular files; never the staging table's memo, which the mask would match.
    QStringList names;
    const QStringList listed = QDir(diskRoot).entryList(kAuditDiskResultMask, QDir::Files | QDir::NoSymLinks,
                                                        QDir::Name | QDir::IgnoreCase);
    for (const QString& name : listed)
        if (core::isPlainFileName(name) && name.compare(QStringLiteral("new.fpt"), Qt::CaseInsensitive) != 0)
            names << name;

    const QString dataSubdirectory =
        entryIn(places.dataDirectory, QString::fromLatin1(core::kAuditDataDirectory));
    // A disk that could not be marked as loaded, and whose results a merge has taken in since.
    const QString signature = core::auditDiskSignature(directoryPath(diskRoot), names);
    if (core::auditDiskWasMerged(dataSubdirectory, signature)) {
        result.status = LoadDiskResult::AlreadyMerged;
        return result;
    }
    if (checksPassed)
        checksPassed();

    // A read-only copy of the data directory takes nothing in; said before the disk is read through.
    const QString receiving =
        QFileInfo(dataSubdirectory).isDir() ? dataSubdirectory : directoryPath(places.dataDirectory);
    if (!xbase::directoryWritable(QFile::encodeName(receiving).toStdString())) {
        result.status = LoadDiskResult::DataNotWritable;
        result.detail = QDir::toNativeSeparators(QFileInfo(dataSubdirectory).absoluteFilePath());
        return result;
    }

    // Every table is read through before anything is copied, so a damaged disk loads nothing.
    if (!names.contains(QFileInfo(diskNewWs).fileName()))
        result.files << QFileInfo(diskNewWs).fileName();
    for (const QString& name : names)
        if (name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) &&
            !readsThrough(directoryPath(diskRoot) + QLatin1Char('/') + name))
            result.files << name;
    if (!result.files.isEmpty()) {
        result.status = LoadDiskResult::DamagedFiles;
        return result;
    }

    if (!QFileInfo(dataSubdirectory).isDir() && !QDir().mkpath(dataSubdirectory)) {
        result.status = LoadDiskResult::CopyFailed;
        result.error = EACCES;
        return result;
    }
    for (const QString& name : names) {
        const QString target = core::auditDataFilePath(name, directoryPath(places.dataDirectory));
        if (const int error =
                core::copyWholeFile(directoryPath(diskRoot) + QLatin1Char('/') + name, target)) {
            result.status = LoadDiskResult::CopyFailed;
            result.error = error;
            return result;
        }
    }

    const QString staging =
        core::auditDataFilePath(QStringLiteral("new.dbf"), directoryPath(places.dataDirectory));
    if (!isFile(staging)) {
        // The memo first: a staging table is never there without its memo file.
        const QString memo =
            core::auditDataFilePath(QStringLiteral("new.FPT"), directoryPath(places.dataDirectory));
        if (core::copyWholeFile(entryIn(places.dataDirectory, QStringLiteral("NEW.FPT")), memo) != 0 ||
            core::copyWholeFile(entryIn(places.dataDirectory, QStringLiteral("NEW.DBF")), staging) != 0) {
            result.status = LoadDiskResult::NoStagingTemplates;
            return result;
        }
    }

    const QString copiedNewWs = core::auditDataFilePath(QString::fromLatin1(kDiskNewWorkstations),
                                                        directoryPath(places.dataDirectory));
    try {
        const auto rows = readTypedIn(copiedNewWs);
        if (!rows.empty())
            stageTypedIn(staging, rows);
    } catch (const std::exception& e) {
        result.status = LoadDiskResult::StagingFailed;
        result.detail = QString::fromLocal8Bit(e.what());
        return result;
    }
    if (!core::noteStagedAuditDisk(dataSubdirectory, signature)) {
        result.status = LoadDiskResult::StagingFailed;
        result.detail = QStringLiteral("%1 cannot be written in %2")
                            .arg(QString::fromLatin1(core::kStagedDiskFile), dataSubdirectory);
        return result;
    }
    QFile::remove(copiedNewWs);
    // A disk that cannot be written (write-protected) stays loadable, and the user is told; a second
    // load replaces what the first staged.
    if (::rename(diskNewWs.toLocal8Bit().constData(),
                 entryIn(diskRoot, QString::fromLatin1(kDiskLoadedMark)).toLocal8Bit().constData()) != 0)
        result.status = LoadDiskResult::LoadedNotMarked;
    return result;
}

QString loadDiskMessage(const LoadDiskResult& result) {
    switch (result.status) {
        case LoadDiskResult::Loaded:
            return QStringLiteral("Disk has been loaded");
        case LoadDiskResult::LoadedNotMarked:
            return QStringLiteral("Disk has been loaded, but could not be marked as loaded");
        case LoadDiskResult::NotAuditDisk:
            return QStringLiteral("This is not a Velkor Audit disk");
        case LoadDiskResult::AlreadyLoaded:
            return QStringLiteral("This disk has already been loaded");
        case LoadDiskResult::AlreadyMerged:
            return QStringLiteral("This disk has already been loaded, and its results merged");
        case LoadDiskResult::DamagedFiles:
            return QStringLiteral("These files on the audit disk cannot be read, nothing was loaded:\n") +
                   result.files.join(QLatin1Char('\n'));
        case LoadDiskResult::CopyFailed:
            return QStringLiteral("File Copy Error #") + QString::number(result.error);
        case LoadDiskResult::NoStagingTemplates:
            return QStringLiteral("Cannot create copy of WorkStat.dbf");
        case LoadDiskResult::DataNotWritable:
            return QStringLiteral(
                       "The audit disk cannot be loaded: the folder %1 cannot be written here (a "
                       "read-only directory or file system). Nothing was copied.")
                .arg(result.detail);
        case LoadDiskResult::StagingFailed:
            return QStringLiteral("The workstations typed in on the audit disk could not be staged: ") +
                   result.detail;
    }
    return {};
}

}  // namespace inventory
