#include "inventory/audit_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/audit_file_names.h"
#include "core/whole_file_copy.h"
#include "platform/xbase/file_names.h"

namespace inventory {

namespace {

QString resolved(const QString& path) {
    return QString::fromStdString(xbase::resolvePath(path.toStdString()).string());
}

bool isRegularFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

}  // namespace

AuditFolder::AuditFolder(const QString& dataDirectory) : dataDirectory_(dataDirectory) {
    QString base = dataDirectory;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral(".");
    path_ = resolved(base + QLatin1Char('/') + QLatin1String(core::kAuditDataDirectory));
}

QString AuditFolder::filePath(const QString& name) const {
    if (!core::isPlainFileName(name))
        return {};
    return resolved(path_ + QLatin1Char('/') + name);
}

QString AuditFolder::entryName(const QString& name) const {
    const QString path = filePath(name);
    if (path.isEmpty() || !isRegularFile(path))
        return {};
    return QFileInfo(path).fileName();
}

QStringList AuditFolder::list(const QString& pattern) const {
    QStringList names;
    const QDir dir(path_);
    for (const QFileInfo& info : dir.entryInfoList({pattern}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                   QDir::Name | QDir::IgnoreCase))
        names << info.fileName();
    return names;
}

bool AuditFolder::remove(const QString& name) const {
    const QString entry = entryName(name);
    if (entry.isEmpty()) {
        // A link left where a result belongs is taken away as well; what it points to is not touched.
        const QString path = filePath(name);
        return !path.isEmpty() && QFileInfo(path).isSymLink() && QFile::remove(path);
    }
    return QFile::remove(path_ + QLatin1Char('/') + entry);
}

bool AuditFolder::moveOver(const QString& from, const QString& to) const {
    const QString source = entryName(from);
    const QString target = filePath(to);
    if (source.isEmpty() || target.isEmpty())
        return false;
    return std::rename(QFile::encodeName(path_ + QLatin1Char('/') + source).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

void AuditFolder::copyOver(const QString& sourcePath, const QString& name) const {
    const QString target = filePath(name);
    auto fail = [&](const QString& why) {
        return std::runtime_error(QStringLiteral("Cannot copy %1 to %2: %3")
                                      .arg(sourcePath, target, why)
                                      .toLocal8Bit()
                                      .toStdString());
    };
    if (target.isEmpty())
        throw fail(QStringLiteral("not a plain file name"));
    // Written beside the target and renamed over it: a link at the target is replaced, never followed.
    if (const int error = core::copyWholeFile(resolved(sourcePath), target))
        throw fail(QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace inventory
