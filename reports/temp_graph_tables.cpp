#include "reports/temp_graph_tables.h"

#include <QDir>
#include <QFile>

#include "platform/xbase/file_names.h"

namespace reports {

QString NewTempTableName(const QString& directory) {
    for (int n = 1;; ++n) {
        QString name = QString::number(n) + QStringLiteral(".dbf");
        if (!directory.isEmpty())
            name = QDir(directory).filePath(name);
        if (!xbase::fileExists(name.toStdString()))
            return name;
    }
}

QString copyGraphTemplate(const QString& templateName, const QString& directory) {
    const QString source = QString::fromStdString(xbase::resolvePath(templateName.toStdString()).string());
    if (!QFile::exists(source))
        return {};
    // QFile::copy never replaces an existing file. When another selector in the same directory took
    // the free number between the look and the copy, the next free number is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = NewTempTableName(directory);
        if (QFile::copy(source, target)) {
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
            return target;
        }
        if (!QFile::exists(target))
            return {};  // the copy itself failed: unreadable template, full or read-only directory
    }
    return {};
}

bool currentDirectoryWritable() {
    return xbase::directoryWritable(".");
}

void removeTempTable(const QString& name) {
    if (!name.isEmpty())
        QFile::remove(name);
}

}  // namespace reports
