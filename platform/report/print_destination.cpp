/*
 * Picks the PDF file a report goes to when no printer is installed and points a QPrinter at it.
 * The target folder is looked up again on every call, so a changed environment variable takes
 * effect at once.
 */
#include "platform/report/print_destination.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace report {

QString pdfOutputPath(const QString& title) {
    QString dir = qEnvironmentVariable("VK_PDF_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    QString name = title;
    // Each character other than a letter, digit, space, dot, underscore or hyphen becomes '_', so
    // "Q1/Q2: sales" gives "Q1_Q2_ sales".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9 ._-]")), QStringLiteral("_"));
    // A blank name, or one that starts with '.', becomes "Report", so an empty title gives
    // "Report.pdf" and not ".pdf".
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Report");
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".pdf"));
}

void fallBackToPdf(QPrinter& printer, const QString& title) {
    // When any printer is installed, the printer keeps the settings the caller gave it.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfOutputPath(title));
}

}  // namespace report
