#include "admin/config_files.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/xbase/file_names.h"

namespace admin {

namespace fs = std::filesystem;

int DeleteRange(const fs::path& dataDirectory, const QString& mask) {
    QString normal = mask;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    const QString subdirectory = slash < 0 ? QString() : normal.left(slash);
    const QString pattern = normal.mid(slash + 1);
    if (pattern.isEmpty() || subdirectory.contains(QLatin1String("..")))
        return 0;
    const fs::path directory =
        subdirectory.isEmpty() ? dataDirectory
                               : xbase::resolvePath((dataDirectory / subdirectory.toStdString()).string());
    const QRegularExpression matcher(QRegularExpression::wildcardToRegularExpression(
                                         pattern, QRegularExpression::UnanchoredWildcardConversion),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression whole(QRegularExpression::anchoredPattern(matcher.pattern()),
                                   QRegularExpression::CaseInsensitiveOption);
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec)
        return 0;
    int deleted = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path entry = it->path();
        std::error_code statError;
        const fs::file_status status = fs::symlink_status(entry, statError);
        // Only files themselves: a directory is never removed, a link is removed but not what it names.
        if (statError || fs::is_directory(status))
            continue;
        if (!whole.match(QString::fromStdString(entry.filename().string())).hasMatch())
            continue;
        std::error_code removeError;
        if (fs::remove(entry, removeError))
            ++deleted;
    }
    return deleted;
}

namespace {

fs::path scratchBeside(const fs::path& target) {
    static std::mt19937 random{std::random_device{}()};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
}

void setWhy(QString* why, const QString& text) {
    if (why)
        *why = text;
}

}  // namespace

bool copyFileInPlace(const fs::path& from, const fs::path& to, bool overwrite, QString* why) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) {
        setWhy(why, QStringLiteral("%1 is not a file").arg(QString::fromStdString(from.string())));
        return false;
    }
    if (!overwrite && fs::exists(fs::symlink_status(to, ec))) {
        setWhy(why, QStringLiteral("%1 exists").arg(QString::fromStdString(to.string())));
        return false;
    }
    const fs::path scratch = scratchBeside(to);
    if (!fs::copy_file(from, scratch, fs::copy_options::none, ec)) {
        fs::remove(scratch, ec);
        setWhy(why, QString::fromStdString(ec.message()));
        return false;
    }
    if (!overwrite && fs::exists(fs::symlink_status(to, ec))) {  // made meanwhile by someone else
        fs::remove(scratch, ec);
        setWhy(why, QStringLiteral("%1 exists").arg(QString::fromStdString(to.string())));
        return false;
    }
    fs::rename(scratch, to, ec);
    if (ec) {
        const QString message = QString::fromStdString(ec.message());
        fs::remove(scratch, ec);
        setWhy(why, message);
        return false;
    }
    return true;
}

BackgroundResult saveBackground(const QString& chosen, const fs::path& dataDirectory, QString* why) {
    QImageReader reader(chosen);
    reader.setDecideFormatFromContent(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        setWhy(why, reader.errorString());
        return BackgroundResult::InvalidImage;
    }
    QSaveFile file(QString::fromStdString((dataDirectory / "back.bmp").string()));
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "BMP") || !file.commit()) {
        setWhy(why, file.errorString());
        file.cancelWriting();
        return BackgroundResult::WriteFailed;
    }
    return BackgroundResult::Saved;
}

}  // namespace admin
