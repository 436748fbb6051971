#include "core/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/xbase/file_names.h"

namespace core {

QString withTrailingSeparator(const QString& directory) {
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

void prepareDataDirectory(const QString& workDir) {
    const QString dir = withTrailingSeparator(workDir);
    if (!xbase::fileExists((dir + QStringLiteral("workstat.dbf")).toStdString())) {
        throw EMissingData(kMissingDataMessage);
    }
    const QString data =
        QString::fromStdString(xbase::resolvePath((dir + QStringLiteral("data")).toStdString()).string());
    if (QFileInfo(data).isDir())
        return;
    if (!dataDirectoryWritable(dir))
        return;  // nothing is written there: the work directory is not needed
    if (!QDir().mkdir(dir + QStringLiteral("data"))) {
        throw std::runtime_error(("I/O error: cannot create the directory " + dir + "data").toStdString());
    }
}

bool dataDirectoryWritable(const QString& workDir) {
    return xbase::directoryWritable(std::filesystem::path(QFile::encodeName(workDir).toStdString()));
}

}  // namespace core
