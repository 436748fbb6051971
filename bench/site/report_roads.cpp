// The work-order status report (or the report VK_BENCH_REPORT names) at a large site, through the
// report engine the catalogue calls: its preview opened until page 1 is painted, paged on with
// PageDown 15 times while it counts its pages, then its last page shown with End; the report printed
// to a PDF file (no printer set up; VK_BENCH_NO_PDF=1 leaves it out), and one work order's form
// printed. Besides the times, the longest the window's thread went without turning to its events in
// each step (a timer ticking every 10 ms there), the pages the preview laid out and held and the peak
// memory of each run are printed.

#include "bench/site/report_roads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/site/site_fixture.h"
#include "platform/report/crpe.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_runner.h"

namespace {

using namespace benchsite;

double secondsOf(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The longest gap between the ticks of a 10 ms timer on the window's thread: how long the window
// stayed frozen at most. take() gives the gap since the last take (the running one included).
class Stalls {
public:
    Stalls() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(10);
        last_ = std::chrono::steady_clock::now();
    }
    double take() {
        tick();
        const double longest = longest_;
        longest_ = 0;
        return longest;
    }

private:
    void tick() {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    double longest_ = 0;
};

// Turns to the window's events until `done` holds.
void processUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

void processFor(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    processUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

// Whether the window shows page `number` (from 1), painted: its label names it and its picture is in.
bool shows(report::PreviewWindow& window, int number) {
    if (!window.pageLabel()->text().startsWith(QStringLiteral("Page %1 of ").arg(number)))
        return false;
    if (window.drawingImage())
        return false;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            return true;
    return false;
}

void press(QWidget& window, Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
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
    Stalls stalls;
    const auto opened = std::chrono::steady_clock::now();
    if (!preview.Execute())
        std::abort();
    report::PreviewWindow* window = preview.ReportWindowHandle();
    processUntil([&] { return shows(*window, 1); });
    QCoreApplication::processEvents();  // the paint
    times["Work-order status report, preview page 1 painted"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    times["Work-order status report, preview longest stall opening"] = stalls.take();
    auto* pages = dynamic_cast<report::ReportPages*>(&window->pages());
    pagesBuilt = pages ? pages->pagesBuilt() : -1;
    pagesHeld = pages ? pages->pagesHeld() : -1;
    inOrder = pages && pages->readsInOrder();
    firstRows = pages && pages->holdsFirstRowsOnly();
    rowsHeld = pages ? long(pages->rowsHeld()) : -1;

    // PageDown as a reader presses it, every 30 ms, past the rows held for the first pages while the
    // pages are still being counted.
    constexpr int kPagesDown = 15;
    const auto paging = std::chrono::steady_clock::now();
    for (int i = 0; i < kPagesDown; ++i) {
        press(*window, Qt::Key_PageDown);
        processFor(30);
    }
    // A short report stops at its last page.
    processUntil([&] {
        const int known = window->knownPageCount();
        return shows(*window, 1 + kPagesDown) ||
               (known > 0 && known < 1 + kPagesDown && shows(*window, known));
    });
    times["Work-order status report, preview PageDown x 15"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - paging).count();
    times["Work-order status report, preview longest stall PageDown x 15"] = stalls.take();

    processUntil([&] { return window->knownPageCount() >= 0; });
    times["Work-order status report, preview page count known"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    pageCount = window->knownPageCount();
    // The End key once the twin that counted shows the pages.
    processUntil([&] { return window->lastButton()->isEnabled() || pageCount <= 1 + kPagesDown; });
    times["Work-order status report, preview longest stall counting"] = stalls.take();
    times["Work-order status report, preview last page"] = secondsOf([&] {
        press(*window, Qt::Key_End);
        processUntil([&] { return shows(*window, pageCount); });
    });
    times["Work-order status report, preview longest stall End"] = stalls.take();
    if (window->pageIndex() != pageCount - 1)
        std::abort();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long previewPeak = peakMegabytes();

    // Escape on page 1 while the pages are still being counted: the window goes at once.
    if (!preview.Execute())
        std::abort();
    window = preview.ReportWindowHandle();
    processUntil([&] { return shows(*window, 1); });
    stalls.take();
    times["Work-order status report, preview closed while counting"] = secondsOf([&] {
        press(*window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    // Escape while a page past the rows held for the first pages is being laid out (the rows being
    // read and sorted, for a report whose order no index gives): VK_BENCH_CLOSE_AFTER milliseconds
    // after the presses (1100 closes a million work orders by technician in their sort).
    if (!preview.Execute())
        std::abort();
    window = preview.ReportWindowHandle();
    processUntil([&] { return shows(*window, 1); });
    for (int i = 0; i < kPagesDown; ++i)
        press(*window, Qt::Key_PageDown);
    const int closeAfter = qEnvironmentVariableIntValue("VK_BENCH_CLOSE_AFTER");
    processFor(closeAfter > 0 ? closeAfter : 300);
    times["Work-order status report, preview closed while laying out page 16"] = secondsOf([&] {
        press(*window, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    long pdfPeak = -1;
    if (qEnvironmentVariableIntValue("VK_BENCH_NO_PDF") == 0) {
        resetPeak();
        stalls.take();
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
        times["Work-order status report to PDF, longest stall"] = stalls.take();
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
