/*
 * Finds, names, copies and deletes the catalogue's report files, each <stem>.rpt in the data
 * directory, and locates the designer program. Entry points that take a stem from a row pass it
 * through isReportStem first. Lookups go through findReportFile, which matches directory entries
 * without regard to case, so a row's stored case never matters. New custom names count up from
 * R500. copyReportFile replaces its target atomically through QSaveFile, while
 * copyToNewCustomReport writes only into a file it creates itself. newReportStem, fed a
 * reportFileNames list taken earlier, picks out the file that has appeared since.
 */
#include "reports/report_files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/report/report_stem.h"

namespace reports {

namespace {

// The stem isn't checked here; every caller validates it before building a path.
QString reportPath(const QDir& dataDir, const QString& stem) {
    return dataDir.filePath(stem + QStringLiteral(".rpt"));
}

}  // namespace

// With stem "r501" and an entry "R501.RPT", the path uses the entry's own spelling, "R501.RPT".
QString findReportFile(const QDir& dataDir, const QString& stem) {
    if (!isReportStem(stem))
        return {};
    for (const QString& name : dataDir.entryList(QDir::Files))
        if (name.compare(stem + QStringLiteral(".rpt"), Qt::CaseInsensitive) == 0)
            return dataDir.filePath(name);
    return {};
}

bool isReportStem(const QString& stem) {
    return report::isCatalogueStem(stem);
}

QString NewCustomReportStem(const QDir& dataDir) {
    // Only existence is checked and nothing is created, so the name can still be taken before a
    // caller uses it. The loop ends because a directory holds finitely many files.
    for (int n = 500;; ++n) {
        const QString stem = QStringLiteral("R%1").arg(n);
        if (findReportFile(dataDir, stem).isEmpty())
            return stem;
    }
}

QString NewestReportStem(const QDir& dataDir) {
    QString newest;
    QString newestTime;
    const QStringList names = dataDir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!name.endsWith(QStringLiteral(".rpt"), Qt::CaseInsensitive))
            continue;
        // The time is formatted "yyyyMMddhhmmss", so string order matches time order to the
        // second. Names are visited in case-insensitive name order, and the strict ">" keeps the
        // earlier name on a tie.
        const QString time =
            QFileInfo(dataDir.filePath(name)).lastModified().toString(QStringLiteral("yyyyMMddhhmmss"));
        if (newest.isEmpty() || time > newestTime) {
            newest = name;
            newestTime = time;
        }
    }
    // Drops the four characters of ".rpt". A file named just ".rpt" leaves nothing and gives
    // empty.
    return newest.size() > 4 ? newest.left(newest.size() - 4) : QString();
}

bool copyReportFile(const QDir& dataDir, const QString& fromStem, const QString& toStem) {
    if (!isReportStem(fromStem) || !isReportStem(toStem))
        return false;
    const QString source = findReportFile(dataDir, fromStem);
    if (source.isEmpty())
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    // QSaveFile writes a temporary file and replaces the target only on commit. On a failed open
    // or short write the object is destroyed uncommitted and the old <to>.rpt stays untouched.
    QSaveFile out(reportPath(dataDir, toStem));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

QString copyToNewCustomReport(const QDir& dataDir, const QString& fromStem) {
    if (!isReportStem(fromStem))
        return {};
    const QString source = findReportFile(dataDir, fromStem);
    if (source.isEmpty())
        return {};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {};
    // Unlike NewCustomReportStem, the search is bounded and gives up after R99999.
    for (int n = 500; n < 100000; ++n) {
        const QString stem = QStringLiteral("R%1").arg(n);
        if (!findReportFile(dataDir, stem).isEmpty())
            continue;
        QFile out(reportPath(dataDir, stem));
        // Created only when absent: the file is ours alone even if another user chose the same number.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // If the open failed because the file now exists, another user created it after the
            // check above, so the next number is tried. Any other open failure ends the copy.
            if (out.exists())
                continue;
            return {};
        }
        // A short write or failed flush removes the partial file, so no half copy keeps a number.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            out.close();
            out.remove();
            return {};
        }
        out.close();
        return stem;
    }
    return {};
}

QStringList reportFileNames(const QDir& dataDir) {
    QStringList names;
    for (const QString& name : dataDir.entryList(QDir::Files))
        if (name.endsWith(QStringLiteral(".rpt"), Qt::CaseInsensitive))
            names << name;
    return names;
}

// `before` holds full file names with extension, as reportFileNames returns them. Times are
// compared as QDateTime values rather than strings truncated to the second.
QString newReportStem(const QDir& dataDir, const QStringList& before) {
    QString newest;
    QDateTime newestTime;
    for (const QString& name : reportFileNames(dataDir)) {
        if (before.contains(name, Qt::CaseInsensitive))
            continue;
        const QDateTime time = QFileInfo(dataDir.filePath(name)).lastModified();
        if (newest.isEmpty() || time > newestTime) {
            newest = name;
            newestTime = time;
        }
    }
    return newest.size() > 4 ? newest.left(newest.size() - 4) : QString();
}

bool isFormReportStem(const QString& stem) {
    // Blanks around the stem are trimmed first, so " wo " still counts as a form.
    for (const char* form : {"WO", "PO", "CustomWO", "CustomPO"})
        if (stem.trimmed().compare(QLatin1String(form), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool deleteReportFile(const QDir& dataDir, const QString& stem) {
    if (!isReportStem(stem))
        return false;
    const QString file = findReportFile(dataDir, stem);
    // A missing file counts as deleted and returns true. Only an existing file that can't be
    // removed gives false.
    return file.isEmpty() || QFile::remove(file);
}

QString designerProgram(const QString& designerDirectory) {
    if (designerDirectory.trimmed().isEmpty())
        return {};
    const QFileInfo named(designerDirectory);
    // A path naming a file is taken whatever its name, provided it is executable.
    if (named.isFile())
        return named.isExecutable() ? named.absoluteFilePath() : QString();
    const QDir dir(designerDirectory);
    // The first case-insensitive match decides. If it isn't executable the result is empty and no
    // other entry is tried.
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(QStringLiteral("crw32.exe"), Qt::CaseInsensitive) == 0) {
            const QFileInfo program(dir.filePath(name));
            return program.isExecutable() ? program.absoluteFilePath() : QString();
        }
    return {};
}

QStringList designerArguments(const QDir& dataDir, const QString& stem) {
    if (!isReportStem(stem))
        return {};
    // Gives one argument in native separators. An empty or invalid stem gives no arguments, so the
    // designer starts without a report.
    return {QDir::toNativeSeparators(reportPath(dataDir, stem))};
}

void retireDesignerSettings(const QString& windowsDirectory) {
    const QDir dir(windowsDirectory);
    // CRW.OLD is removed first because QFile::rename won't replace an existing file. Both results
    // are ignored.
    QFile::remove(dir.filePath(QStringLiteral("CRW.OLD")));
    QFile::rename(dir.filePath(QStringLiteral("CRW.INI")), dir.filePath(QStringLiteral("CRW.OLD")));
}

}  // namespace reports
