// The work-order status report at a large site, through the report engine the catalogue calls: printed
// to a PDF file (no printer set up), and its preview opened on page 1. Besides the times, the pages the
// run laid out and held and the peak memory of the PDF run are printed.

#include "bench/site/report_roads.h"

#include <QDir>
#include <QFile>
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
    const QString report = QDir(path).filePath(QStringLiteral("WOSTATUS.RPT"));
    const QString pdf = QDir(path).filePath(QStringLiteral("status-bench.pdf"));
    const long before = peakMegabytes();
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
    const long pdfPeak = peakMegabytes();
    int pagesBuilt = 0, pagesHeld = 0, pageCount = 0;
    times["Work-order status report, preview page 1"] = secondsOf([&] {
        report::TCrpe engine;
        engine.ShowErrors = false;
        engine.ReportName = report;
        engine.Destination = report::ReportDestination::ToWindow;
        if (!engine.Execute())
            std::abort();
        auto* pages = dynamic_cast<report::ReportPages*>(&engine.ReportWindowHandle()->pages());
        pagesBuilt = pages ? pages->pagesBuilt() : -1;
        pagesHeld = pages ? pages->pagesHeld() : -1;
        pageCount = engine.ReportWindowHandle()->pageCount();
        engine.ReportWindowHandle()->close();
    });
    QFile::remove(pdf);
    std::printf(
        "%s: status report %d pages; the preview laid out %d and held %d for page 1; peak memory of "
        "the PDF run %ld MB (%ld MB before it)\n",
        dir.filename().string().c_str(), pageCount, pagesBuilt, pagesHeld, pdfPeak, before);
}
