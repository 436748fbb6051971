#include "platform/report/form_print.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/report/crpe.h"
#include "platform/report/print_destination.h"
#include "platform/ui/message_box.h"

namespace report {
namespace {

class BackToDirectory {
public:
    explicit BackToDirectory(QString directory) : directory_(std::move(directory)) {}
    ~BackToDirectory() { QDir::setCurrent(directory_); }
    BackToDirectory(const BackToDirectory&) = delete;
    BackToDirectory& operator=(const BackToDirectory&) = delete;

private:
    QString directory_;
};

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

bool choosePrinterWithDialog(QWidget* owner, QPrinter& printer) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

bool printForm(QWidget* owner, TCrpe*& reportEngine, const FormPrintJob& job) {
    const QDir directory(job.dataDirectory.isEmpty() ? QDir::currentPath() : job.dataDirectory);
    BackToDirectory restore(directory.absolutePath());
    const QString standardFile = directory.filePath(job.standardFile);
    const QString customFile = directory.filePath(job.customFile);
    if (!QFile::exists(standardFile)) {
        ui::showError(QStringLiteral("File %1 is missing").arg(job.standardFile), {}, owner);
        return false;
    }
    if (job.custom && !QFile::exists(customFile) && !QFile::copy(standardFile, customFile)) {
        ui::showError(QStringLiteral("Copy Failed"), {}, owner);
        return false;
    }
    const QString reportFile = job.custom ? customFile : standardFile;

    if (!reportEngine) {
        reportEngine = new TCrpe(owner);
        reportEngine->WindowState = Qt::WindowMaximized;
    }
    reportEngine->ReportName = reportFile.left(255);

    QPrinter printer;
    fallBackToPdf(printer, job.title);
    if (!job.chooser || !job.chooser(owner, printer)) return false;
    WaitCursor busy;
    if (job.beforeRun && !job.beforeRun()) return false;
    reportEngine->setPrinter(printer);
    reportEngine->ReportTitle = job.title;
    reportEngine->SelectionFormula = job.selection;
    reportEngine->Destination = ReportDestination::ToPrinter;
    return reportEngine->Execute();
}

}  // namespace report
