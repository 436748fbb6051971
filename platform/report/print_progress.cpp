/*
 * Runs the opening and printing of report pages on a std::thread while the calling thread waits in
 * a local QEventLoop behind a modal progress dialog. The worker wraps the pages in WatchedPages.
 * It publishes the page count and the number of pages printed through atomics, and it stops
 * iterating once the shared cancel flag is raised. A 100 ms timer on the GUI thread reads those
 * atomics to update the bar and the label. The worker posts a queued quit when it ends, and the
 * caller joins it before returning, so every stack local captured by reference outlives the
 * worker.
 */
#include "platform/report/print_progress.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <thread>

#include "platform/report/report_runner.h"
#include "platform/report/value.h"

namespace report {
namespace {

// The pages as they are printed: how far the printing has got, and Cancel between pages.
class WatchedPages : public PageSource {
public:
    WatchedPages(PageSource& inner, std::atomic<int>& count, std::atomic<int>& printed,
                 const std::atomic<bool>& cancel)
        : inner_(inner), count_(count), printed_(printed), cancel_(cancel) {}
    QString title() const override { return inner_.title(); }
    QSizeF size() const override { return inner_.size(); }
    // Stores the count as it is handed back. Until then count stays -1, and the dialog keeps its
    // busy bar rather than showing "page n of N".
    int pageCount() override { return count_ = inner_.pageCount(); }
    int knownPageCount() const override { return inner_.knownPageCount(); }
    const Page& page(int index) override { return inner_.page(index); }
    bool eachPage(const std::function<bool(const Page& page, int index)>& sink) override {
        return inner_.eachPage([&](const Page& page, int index) {
            // Checked before each page, so a cancel stops at the next page boundary. Returning
            // false ends the inner iteration.
            if (cancel_)
                return false;
            const bool goOn = sink(page, index);
            // Set after the sink returns, so the value counts finished pages: finishing index 0
            // gives 1.
            printed_ = index + 1;
            return goOn;
        });
    }

private:
    PageSource& inner_;
    std::atomic<int>& count_;
    std::atomic<int>& printed_;
    const std::atomic<bool>& cancel_;
};

}  // namespace

bool printWithProgress(QWidget* parent, std::atomic<bool>& cancel, const PagesToPrint& open,
                       const PagesPrinter& print, QString& error, QDialog** shown) {
    // A count of -1 means not yet known. The timer ignores any value that is not positive.
    std::atomic<int> count{-1}, printed{0};
    std::atomic<bool> done{false};
    bool ok = false;
    error.clear();

    QDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("Printing"));
    progress.setWindowModality(Qt::ApplicationModal);
    auto* line = new QLabel(QStringLiteral("Laying out the pages..."), &progress);
    auto* bar = new QProgressBar(&progress);
    // A 0..0 range makes QProgressBar show a busy indicator with no percentage.
    bar->setRange(0, 0);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), &progress);
    auto* layout = new QVBoxLayout(&progress);
    layout->addWidget(line);
    layout->addWidget(bar);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    // Cancel, Escape and closing the window only ask the printing to stop; it ends the wait itself.
    QObject::connect(cancelButton, &QPushButton::clicked, &progress, [&] {
        cancel = true;
        line->setText(QStringLiteral("Cancelling..."));
    });
    QObject::connect(&progress, &QDialog::rejected, &progress, [&] {
        cancel = true;
        line->setText(QStringLiteral("Cancelling..."));
        // Rejecting hides the dialog, so it is shown again while the worker runs. The window stays
        // up until the printing has actually stopped.
        if (!done)
            progress.show();
    });

    QEventLoop wait;
    std::thread worker([&] {
        try {
            std::unique_ptr<PageSource> pages = open();
            WatchedPages watched(*pages, count, printed, cancel);
            // A print that reports success after the flag was raised still counts as a failure.
            ok = print(watched, &error) && !cancel;
        } catch (const Error& e) {
            error = e.message();
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            error =
                QStringLiteral("The report could not be printed: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        // Any cancellation, even one raised after an error, yields false with an empty error,
        // which callers read as "cancelled".
        if (cancel) {
            ok = false;
            error.clear();
        }
        done = true;
        // The quit is queued, so it runs inside wait.exec() on the caller's thread, even if the
        // worker finishes before exec starts.
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer shownProgress;
    QObject::connect(&shownProgress, &QTimer::timeout, &progress, [&] {
        const int n = count;
        // Skips updates while the count is unknown or zero, and once cancelling has begun, so the
        // "Cancelling..." text is not overwritten.
        if (n <= 0 || cancel)
            return;
        bar->setRange(0, n);
        bar->setValue(printed);
        // With 3 pages and printed 1 this reads "Printing page 2 of 3". min keeps the text at "3
        // of 3" once all pages are printed.
        line->setText(QStringLiteral("Printing page %1 of %2").arg(std::min(printed + 1, n)).arg(n));
    });
    shownProgress.start(100);
    // The caller can reach the dialog only while the wait lasts. The pointer is reset before
    // returning, because progress is destroyed then.
    if (shown)
        *shown = &progress;
    progress.show();
    wait.exec();
    // The loop quits only after done is set, so join waits just for the thread to exit.
    worker.join();
    if (shown)
        *shown = nullptr;
    return ok;
}

}  // namespace report
