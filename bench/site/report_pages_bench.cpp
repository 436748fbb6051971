// One report of a large site's data directory (one bench_large_site made) through the preview, as the
// report catalogue shows it: the time until page 1 shows and the records read for it, then the time
// until the pages are counted, with the peak memory of each. One report a run, so that each peak is
// its own; a shell loop runs them all:
//
//   for r in WOSTATUS WOASSIGN WOCOMPL WO PO POLIST PORECV WSLIST; do
//       build/bin/bench_report_pages /tmp/large $r.RPT; done
//
// VK_BENCH_COUNT_WAIT (seconds, 600 unless set) bounds the wait for the count. VK_BENCH_GROUP_SELECTION
// adds a group selection to the report's own, as the catalogue's group selection box does, e.g.
//
//   VK_BENCH_GROUP_SELECTION='Count ({Tasks.WO_NUM}) > 5' build/bin/bench_report_pages /tmp/large
//   WOASSIGN.RPT

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/site/site_fixture.h"
#include "platform/report/crpe.h"
#include "platform/report/dbf_row_source.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_runner.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/cdx_index_set.h"

namespace {

using namespace benchsite;

// The tables, counting the records each connection reads (steps and records gone back to).
class CountingSource : public report::RowSource {
public:
    CountingSource(const QString& dir, std::shared_ptr<std::atomic<long>> reads)
        : tables_(dir), reads_(std::move(reads)) {}
    std::unique_ptr<report::TableReader> openTable(const QString& name) override {
        struct Reader : report::TableReader {
            std::unique_ptr<report::TableReader> inner;
            std::shared_ptr<std::atomic<long>> reads;
            const std::vector<report::FieldInfo>& fields() const override { return inner->fields(); }
            bool next() override {
                reads->fetch_add(1, std::memory_order_relaxed);
                return inner->next();
            }
            report::Value value(int index) override { return inner->value(index); }
            std::int64_t position() const override { return inner->position(); }
            void seek(std::int64_t place) override {
                reads->fetch_add(1, std::memory_order_relaxed);
                inner->seek(place);
            }
            bool restart(int field, bool descending, const report::KeyRange& range) override {
                return inner->restart(field, descending, range);
            }
            std::int64_t recordCount() override { return inner->recordCount(); }
            std::optional<std::vector<std::int64_t>> findByKey(int field, const QString& key) override {
                return inner->findByKey(field, key);
            }
        };
        auto reader = std::make_unique<Reader>();
        reader->inner = tables_.openTable(name);
        reader->reads = reads_;
        return reader;
    }

private:
    report::DbfRowSource tables_;
    std::shared_ptr<std::atomic<long>> reads_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY REPORT.RPT\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xbase::CdxIndexSet::registerFactory();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const char* waitEnv = std::getenv("VK_BENCH_COUNT_WAIT");
    const double wait = waitEnv ? std::atof(waitEnv) : 600;

    // A message (a count that fails) is printed and the wait ends.
    std::atomic<bool> failed{false};
    ui::setMessageResponder([&](const ui::MessageRequest& request) {
        std::printf("%s: %s\n", argv[2], request.text.toLocal8Bit().constData());
        failed = true;
        return ui::mbOK;
    });

    // The preview's own connection is the first made; its twins (the count) come after it.
    auto shownReads = std::make_shared<std::atomic<long>>(0);
    auto otherReads = std::make_shared<std::atomic<long>>(0);
    std::atomic<int> made{0};
    report::TCrpe preview;
    preview.ShowErrors = false;
    preview.setRowSourceFactory([&](const QString& directory) -> std::unique_ptr<report::RowSource> {
        return std::make_unique<CountingSource>(directory, made++ == 0 ? shownReads : otherReads);
    });
    preview.ReportName = QDir(dir).filePath(name);
    if (const char* groupSelection = std::getenv("VK_BENCH_GROUP_SELECTION"))
        preview.GroupSelectionFormula = QStringList{QString::fromLocal8Bit(groupSelection)};
    preview.Destination = report::ReportDestination::ToWindow;
    const auto opened = std::chrono::steady_clock::now();
    const auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    };
    if (!preview.Execute()) {
        std::printf("%s: %s\n", argv[2], preview.lastError().toLocal8Bit().constData());
        return 1;
    }
    // The window opens at once; page 1 follows from the preview's own thread.
    report::PreviewWindow* window = preview.ReportWindowHandle();
    while (window->shownPageIndex() < 0 && !failed && since() < wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    const double pageOne = since();
    const long pageOneReads = shownReads->load();
    const long pageOnePeak = peakMegabytes();
    // The processor time page 1 took, every thread together: what the time would be on an idle
    // machine, whatever else runs beside the bench.
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const double pageOneCpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                              double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    auto* pages = dynamic_cast<report::ReportPages*>(&window->pages());
    const char* how = !pages                        ? "?"
                      : pages->readsInOrder()       ? "in index order"
                      : pages->holdsFirstRowsOnly() ? "first rows of one reading"
                                                    : "every row sorted";
    while (window->knownPageCount() < 0 && !failed && since() < wait) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    const int count = window->knownPageCount();
    const double counted = since();
    std::printf(
        "%-13s page 1 %.3f s (%.3f s of processor), %ld records read (%s), peak %ld MB; %d pages counted "
        "at %.1f s, peak %ld MB\n",
        argv[2], pageOne, pageOneCpu, pageOneReads, how, pageOnePeak, count, counted, peakMegabytes());
    std::fflush(stdout);
    window->close();
    // A count still going on is not waited for.
    std::_Exit(0);
}
