// The work-order status report (or the report VK_BENCH_REPORT names) at a large site, through the
// report engine the catalogue calls: its preview opened on page 1 and left to count its pages, then
// its last page shown, the report printed to a PDF file (no printer set up; VK_BENCH_NO_PDF=1 leaves
// it out), and one work order's form printed. Besides the times, the pages the preview laid out and held and
// the peak memory of each run are printed.

#include "bench/site/report_roads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/report/crpe.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_runner.h"

namespace {

double secondsOf(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident memory since the last reset, in MB.
long peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

void measureReportRoads(const std::filesystem::path& dir, std::map<std::string, double>& times) {
    const QString path = QString::fromStdString(dir.string());
    const QString report =
        QDir(path).filePath(qEnvironmentVariable("VK_BENCH_REPORT", QStringLiteral("WOSTATUS.RPT")));
    const QString pdf = QDir(path).filePath(QStringLiteral("status-bench.pdf"));
    const long before = peakMegabytes();

    // The preview: page 1 shown, then its pages counted on another thread while it shows.
    resetPeak();
    int pagesBuilt = 0, pagesHeld = 0, pageCount = 0;
    long rowsHeld = -1;
    bool inOrder = false, firstRows = false;
    report::TCrpe preview;
    preview.ShowErrors = false;
    preview.ReportName = report;
    preview.Destination = report::ReportDestination::ToWindow;
    const auto opened = std::chrono::steady_clock::now();
    times["Work-order status report, preview page 1"] = secondsOf([&] {
        if (!preview.Execute())
            std::abort();
    });
    report::PreviewWindow* window = preview.ReportWindowHandle();
    auto* pages = dynamic_cast<report::ReportPages*>(&window->pages());
    pagesBuilt = pages ? pages->pagesBuilt() : -1;
    pagesHeld = pages ? pages->pagesHeld() : -1;
    inOrder = pages && pages->readsInOrder();
    firstRows = pages && pages->holdsFirstRowsOnly();
    rowsHeld = pages ? long(pages->rowsHeld()) : -1;
    while (window->knownPageCount() < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    times["Work-order status report, preview page count known"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    pageCount = window->knownPageCount();
    // The End key once the twin that counted shows the pages: laid out on the window's thread.
    while (!window->lastButton()->isEnabled() && pageCount > 1) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    times["Work-order status report, preview last page"] = secondsOf([&] { window->showLastPage(); });
    if (window->pageIndex() != pageCount - 1)
        std::abort();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long previewPeak = peakMegabytes();

    long pdfPeak = -1;
    if (qEnvironmentVariableIntValue("VK_BENCH_NO_PDF") == 0) {
        resetPeak();
        times["Work-order status report to PDF"] = secondsOf([&] {
            report::TCrpe engine;
            engine.ShowErrors = false;
            engine.ReportName = report;
            engine.Destination = report::ReportDestination::ToPrinter;
            engine.OutputFile = pdf;
            if (!engine.Execute()) {
                std::fprintf(stderr, "report: %s\n", engine.lastError().toLocal8Bit().constData());
                std::abort();
            }
        });
        pdfPeak = peakMegabytes();
        QFile::remove(pdf);
    }
    // One work order's form, as the work-order window prints it: its rows are the one order.
    const QString form = QDir(path).filePath(QStringLiteral("one-order.pdf"));
    times["Work-order form of one order to PDF"] = secondsOf([&] {
        report::TCrpe engine;
        engine.ShowErrors = false;
        engine.ReportName = QDir(path).filePath(QStringLiteral("WO.RPT"));
        engine.SelectionFormula = QStringList{QStringLiteral("{Tasks.WO_NUM} = 2")};
        engine.Destination = report::ReportDestination::ToPrinter;
        engine.OutputFile = form;
        if (!engine.Execute())
            std::abort();
    });
    QFile::remove(form);
    std::printf(
        "%s: %s %d pages, rows read %s; the preview held %ld rows, laid out %d pages and held %d for "
        "page 1; peak memory of the preview with its count %ld MB, of the PDF run %ld MB (%ld MB before "
        "them)\n",
        dir.filename().string().c_str(), QFileInfo(report).fileName().toLocal8Bit().constData(), pageCount,
        inOrder     ? "in index order"
        : firstRows ? "once, the first pages' rows kept"
                    : "whole and sorted",
        rowsHeld, pagesBuilt, pagesHeld, previewPeak, pdfPeak, before);
}
