#include "platform/report/crpe.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <functional>

#include "platform/report/dbf_row_source.h"
#include "platform/report/preview_window.h"
#include "platform/report/print_destination.h"
#include "platform/report/print_progress.h"
#include "platform/report/renderer.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/ui/message_box.h"

namespace report {

struct TCrpe::PrinterChoice {
    QString name;
    QString outputFile;  // the dialog's "print to file"
    int copies = 1;
    QPrinter::DuplexMode duplex = QPrinter::DuplexNone;
    QPrinter::ColorMode color = QPrinter::Color;
};

namespace {

// The tables of the report file's directory, through the xBase engine.
TCrpe::RowSourceFactory& defaultFactory() {
    static TCrpe::RowSourceFactory factory = [](const QString& directory) -> std::unique_ptr<RowSource> {
        return std::make_unique<DbfRowSource>(directory);
    };
    return factory;
}

}  // namespace

// The preview opens on the screen's free area, never past it (its own size is taller than most
// screens): over the main window when it is to be maximised, so that it still sits there when the
// window manager leaves it unmaximised or the user restores it.
void TCrpe::placePreview(QWidget& preview) const {
    QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    QRect wanted(available.topLeft(), preview.size());
    if (WindowState == Qt::WindowMaximized && owner_)
        wanted = owner_->window()->frameGeometry();
    if (available.isValid())
        wanted = wanted.intersected(available);
    preview.setGeometry(wanted);
    preview.setWindowState(WindowState);
}

TCrpe::TCrpe(QWidget* owner) : QObject(owner), owner_(owner) {}
TCrpe::~TCrpe() = default;

TCrpe::RowSourceFactory TCrpe::setDefaultRowSourceFactory(RowSourceFactory factory) {
    RowSourceFactory previous = std::move(defaultFactory());
    defaultFactory() = std::move(factory);
    return previous;
}

void TCrpe::setPrinter(const QPrinter& chosen) {
    printer_ = std::make_unique<PrinterChoice>();
    printer_->name = chosen.printerName();
    printer_->outputFile = chosen.outputFormat() == QPrinter::PdfFormat ? chosen.outputFileName() : QString();
    printer_->copies = chosen.copyCount();
    printer_->duplex = chosen.duplex();
    printer_->color = chosen.colorMode();
    PrinterName = printer_->name;
    PrinterDriver =
        chosen.outputFormat() == QPrinter::PdfFormat ? QStringLiteral("PDF") : QStringLiteral("CUPS");
    PrinterPort = printer_->outputFile;
}

PreviewWindow* TCrpe::ReportWindowHandle() const {
    return preview_.data();
}

bool TCrpe::fail(const QString& message) {
    lastError_ = message;
    if (ShowErrors)
        ui::showError(message, {}, owner_);
    return false;
}

// The report file as named, or a file of that name in another case.
QString TCrpe::resolveReportFile() const {
    const QFileInfo info(QDir::current(), QString(ReportName).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (info.exists())
        return info.absoluteFilePath();
    const QDir dir = info.absoluteDir();
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    return info.absoluteFilePath();
}

QString TCrpe::defaultPdfPath(const QString& title) const {
    if (!OutputFile.isEmpty())
        return OutputFile;
    return pdfOutputPath(title);
}

bool TCrpe::Execute() {
    lastError_.clear();
    lastOutputFile_.clear();
    if (ReportName.trimmed().isEmpty())
        return fail(QStringLiteral("No report file is named."));
    const QString path = resolveReportFile();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("File %1 is missing").arg(path));

    // Pages are laid out as they are shown or printed; the report holds its tables open meanwhile.
    // Raised from the printing's progress window: the report stops at its next row. Outlives the pages.
    std::atomic<bool> stopPrinting{false};
    std::unique_ptr<ReportPages> pages;
    try {
        const ReportDefinition definition = readReportDefinition(path);
        const RowSourceFactory factory = factory_ ? factory_ : defaultFactory();
        if (!factory)
            return fail(QStringLiteral("No table engine is available to run reports."));
        std::unique_ptr<RowSource> source = factory(QFileInfo(path).absolutePath());
        RunOptions options;
        options.title = ReportTitle;
        options.selection = SelectionFormula.join(QLatin1Char('\n'));
        options.groupSelection = GroupSelectionFormula.join(QLatin1Char('\n'));
        // The formulas are checked and the tables opened here, every error before a window or a
        // printer dialog; the rows are read where the pages are laid out, on the preview's thread or
        // the printing's, never the window's.
        RunOptions unread = options;
        if (Destination != ReportDestination::ToWindow) {
            unread.everyPage = true;
            unread.cancel = &stopPrinting;
        }
        pages = openReportUnread(definition, std::move(source), unread);
        if (pages->title().isEmpty())
            pages->setTitle(QFileInfo(path).completeBaseName());
        if (Destination == ReportDestination::ToWindow) {
            // Counting the pages and printing them lay out every page: a twin of the report over its
            // own opens of the tables does each on another thread, the count while the pages show.
            PreviewWindow::TwinOpener twins =
                [definition, factory, directory = QFileInfo(path).absolutePath(), options,
                 title = pages->title()](const std::atomic<bool>& cancel) -> std::unique_ptr<PageSource> {
                RunOptions twin = options;
                twin.cancel = &cancel;
                twin.everyPage = true;
                auto opened = openReport(definition, factory(directory), twin);
                opened->setTitle(title);
                return opened;
            };
            if (preview_)
                preview_->close();
            preview_ = new PreviewWindow(std::move(pages), owner_, std::move(twins));
            placePreview(*preview_);
            preview_->show();
            return true;
        }
    } catch (const Error& e) {
        return fail(e.message());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("The report could not be run: %1").arg(QString::fromLocal8Bit(e.what())));
    }

    if (UserPrinterSetup) {
        QPrinter asked(QPrinter::HighResolution);
        fallBackToPdf(asked, pages->title());
        QPrintDialog dialog(&asked, owner_);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        setPrinter(asked);
    }
    // Every page is read, laid out and printed on a worker while this thread shows its progress.
    const auto printOut = [&](const PagesPrinter& print) {
        QString error;
        if (printWithProgress(
                owner_, stopPrinting, [&] { return std::unique_ptr<PageSource>(std::move(pages)); }, print,
                error))
            return true;
        // Cancelled: nothing was printed and nothing is said, as when the printer dialog is cancelled.
        return error.isEmpty() ? false : fail(error);
    };
    const QStringList available = QPrinterInfo::availablePrinterNames();
    QString printerName = printer_ ? printer_->name : QPrinterInfo::defaultPrinterName();
    const bool toFile = printer_ && !printer_->outputFile.isEmpty();
    if (toFile || (!printerName.isEmpty() && available.contains(printerName))) {
        QPrinter printer(QPrinter::HighResolution);
        if (toFile) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printer_->outputFile);
        } else {
            printer.setPrinterName(printerName);
        }
        if (printer_) {
            printer.setCopyCount(printer_->copies);
            printer.setDuplex(printer_->duplex);
            printer.setColorMode(printer_->color);
        }
        if (!printOut([&](PageSource& p, QString* error) { return printPages(p, printer, error); }))
            return false;
        if (toFile)
            lastOutputFile_ = printer_->outputFile;
        return true;
    }
    // No printer set up: the pages go to a PDF file.
    const QString pdf = defaultPdfPath(pages->title());
    if (!printOut([&](PageSource& p, QString* error) { return writePdf(p, pdf, error); }))
        return false;
    lastOutputFile_ = pdf;
    return true;
}

}  // namespace report
