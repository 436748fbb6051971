#include "core/merged_audit_disks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "platform/xbase/file_names.h"

namespace core {

namespace {

// `name` in the folder, the existing entry in any letter case when there is one.
QString entryIn(const QString& folder, const QString& name) {
    return QString::fromStdString(
        xbase::resolvePath((folder + QLatin1Char('/') + name).toStdString()).string());
}

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    // A list of signatures; anything larger was not written by us.
    constexpr qint64 kLimit = 16 << 20;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLimit)
        return {};
    return file.readAll();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

}  // namespace

QString auditDiskSignature(const QString& diskRoot, const QStringList& names) {
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : sorted) {
        const QFileInfo info(entryIn(diskRoot, name));
        hash.addData(QStringLiteral("%1\t%2\t%3\n")
                         .arg(name.toLower())
                         .arg(info.size())
                         .arg(info.lastModified().toSecsSinceEpoch())
                         .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

bool auditDiskWasMerged(const QString& dataFolder, const QString& signature) {
    if (signature.isEmpty())
        return false;
    const QByteArray wanted = signature.toLatin1();
    const QList<QByteArray> lines =
        readSmallFile(entryIn(dataFolder, QString::fromLatin1(kMergedDisksFile))).split('\n');
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QByteArray& line) { return line.trimmed() == wanted; });
}

bool noteStagedAuditDisk(const QString& dataFolder, const QString& signature) {
    return writeWhole(entryIn(dataFolder, QString::fromLatin1(kStagedDiskFile)), signature.toLatin1() + '\n');
}

QString stagedAuditDisk(const QString& dataFolder) {
    const QString path = entryIn(dataFolder, QString::fromLatin1(kStagedDiskFile));
    if (!QFileInfo(path).isFile())
        return {};
    return QString::fromLatin1(readSmallFile(path).trimmed());
}

bool recordMergedAuditDisk(const QString& dataFolder, const QString& signature) {
    const QString path = entryIn(dataFolder, QString::fromLatin1(kMergedDisksFile));
    QByteArray list = readSmallFile(path);
    if (!list.isEmpty() && !list.endsWith('\n'))
        list += '\n';
    return writeWhole(path, list + signature.toLatin1() + '\n');
}

}  // namespace core
