#pragma once
// The report files of the catalogue: REPORT + ".rpt" in the data directory. Every name built from a
// catalogue row is checked first, so a damaged or hostile row can never make a command read, write
// or delete a file outside the data directory.

#include <QDir>
#include <QString>
#include <QStringList>

namespace reports {

// A plain file stem of at most 10 characters: letters, digits, "_", "-", "$", "~" and blanks inside.
bool isReportStem(const QString& stem);

// The existing <stem>.rpt of `dataDir`, whatever the case of its name; empty when there is none
// or the stem is not a plain file stem.
QString findReportFile(const QDir& dataDir, const QString& stem);

// The first "R" + n, n = 500, 501, ..., with no file "R<n>.rpt" in `dataDir`.
QString NewCustomReportStem(const QDir& dataDir);

// Among the *.rpt files of `dataDir`, the stem of the one changed last (to the second; the first in
// name order wins a tie); empty when there is none.
QString NewestReportStem(const QDir& dataDir);

// Copies <from>.rpt to <to>.rpt in `dataDir`, replacing it; the copy is written whole or not at all.
bool copyReportFile(const QDir& dataDir, const QString& fromStem, const QString& toStem);

// Copies <from>.rpt to a new custom report "R<n>.rpt", n = 500, 501, ..., created only where no file of
// that name exists (another user taking a number at the same moment makes this one take the next);
// returns its stem, empty when the copy failed (nothing is left behind).
QString copyToNewCustomReport(const QDir& dataDir, const QString& fromStem);

// The names of the *.rpt files of `dataDir` (any case).
QStringList reportFileNames(const QDir& dataDir);

// The stem of the newest *.rpt file of `dataDir` whose name is not in `before` (compared without regard
// to case); empty when every file was there before.
QString newReportStem(const QDir& dataDir, const QStringList& before);

// The report files the program itself prints: WO, PO, CustomWO and CustomPO, in any case. No catalogue
// row may claim or delete them.
bool isFormReportStem(const QString& stem);

// Deletes <stem>.rpt from `dataDir`; a missing file is no error, a bad stem touches nothing.
bool deleteReportFile(const QDir& dataDir, const QString& stem);

// The designer program in a designer directory: the directory's crw32.exe (any case), or the
// directory itself when it names a program file.
QString designerProgram(const QString& designerDirectory);

// The designer's arguments: the report file when the row names one, else none.
QStringList designerArguments(const QDir& dataDir, const QString& stem);

// In the directory of the settings file: CRW.OLD is deleted and CRW.INI renamed to it; failures ignored.
void retireDesignerSettings(const QString& windowsDirectory);

}  // namespace reports
