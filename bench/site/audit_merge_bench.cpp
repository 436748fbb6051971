// The audit merge at a large site: 20,000 workstations, of which 100 or 1,000 bring results (a hardware
// table with changed fields, a program list and a captured file each). Times the whole merge through
// the code the merge command runs, without showing the window. The merge costs what the results
// bring, not what the site holds: 1,000 results take at most ten times what 100 take.
//
// Each size is timed on a site of its own, made afresh for each of five repetitions, so that both
// sizes start from the same inventory; a repetition is the mean of three merges: in the first, the
// workstations have never been audited and every program of their lists becomes an item and an audit
// row; in the two after, each list has shifted by one program. The first costs several times the
// others and decides most of the ratio. Compare the sizes by their medians (and minimums): single
// repetitions of the larger size vary by up to a fifth on a shared machine.
//
// Run: build/bin/bench_audit_merge
// VK_BENCH_WORKSTATIONS sets the site's size, VK_BENCH_REPETITIONS the repetitions (one, to profile a
// merge). The site lives under TMPDIR. The deletes and renames of result files run beside the merge on
// a thread of their own, but on a disk that other work keeps busy the merge can still wait for them at
// its end, and the tables' own writes for the file system, so its time varies from run to run;
// TMPDIR=/dev/shm times the merge's own work alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/program_list.h"
#include "bench/site/site_fixture.h"
#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "inventory/audit_merge.h"
#include "platform/data/apollo.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;

namespace {

using namespace benchsite;

const uint32_t kWorkstations = fromEnv("VK_BENCH_WORKSTATIONS", 20000);

// A data directory of kWorkstations workstations and their items.
class Site {
public:
    Site() {
        root_ = fs::path(dir_.path().toStdString());
        core::NewDataDirectoryOptions options;
        options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("bench-only")};
        core::createDataDirectory(root_, options);
        fs::create_directories(root_ / "data");
        fill("WORKSTAT.DBF", kWorkstations, [](uint32_t i) {
            return Values{{"WS_NUM", num(i)}, {"NAME", "Desk " + num(i)}, {"CPU", "486"}};
        });
        fill("ITEM.DBF", kWorkstations * 5, [](uint32_t i) {
            return Values{{"WS_NUM", num(1 + (i - 1) / 5)}, {"PRODUCT", "Monitor"}, {"TYPE", "Hardware"}};
        });
        fill("PROGRAM.DBF", 500, [](uint32_t i) {
            return Values{{"FILE", "PROG" + num(i) + ".EXE"}, {"SIZE", num(1000 + i)},
                                     {"KEY", "PROG" + num(i) + ".EXE" + num(1000 + i)},
                                     {"PROGRAM", "Program " + num(i)}, {"COMPANY", "Maker"}};
        });
    }
    const fs::path& root() const { return root_; }
    fs::path data() const { return root_ / "data"; }

    // Results for `count` workstations spread over the site, as the agents leave them.
    void writeResults(uint32_t count, uint32_t round) const {
        xbase::TableSpec hw = core::tableSpec("DEVPROBE.DBF");
        const uint32_t step = kWorkstations / count;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t n = 1 + k * step;
            hw.fileName = "HW" + num(n) + ".dbf";
            core::createTable(data().string(), hw);
            auto t = xbase::Table::open((data() / hw.fileName).string());
            core::appendRecord(*t, {{"CPU", round % 2 ? "Pentium" : "486"}, {"AUDIT_DATE", "20261214"},
                                    {"AUDIT_TIME", "09:00:00"}});
            t->close();
            std::string list;
            for (uint32_t p = 1; p <= 40; ++p)
                list += agent::programListLine("PROG" + num((n + p + round) % 500 + 1) + ".EXE",
                                               1000 + (n + p + round) % 500 + 1, "C:\\APPS\\");
            writeFile(data() / ("FI" + num(n) + ".txt"), list);
            writeFile(data() / (num(n) + ".F1"), "[boot]\r\nshell=progman.exe\r\n");
        }
    }

    // The agents leave their results well before a merge: what the setup wrote is on the disk before
    // the merge starts, so the merge's time holds its own reads and writes, not the setup's.
    void settle() const {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

private:
    void fill(const char* table, uint32_t count, const std::function<Values(uint32_t)>& make) {
        auto t = xbase::Table::open((root_ / table).string(), xbase::OpenOptions{.exclusive = true});
        auto set = t->detachIndexSet();
        for (uint32_t i = 1; i <= count; ++i)
            core::appendRecord(*t, make(i));
        set.reset();
        xbase::CdxIndexSet::reindex(*t);
    }
    static void writeFile(const fs::path& path, const std::string& text) {
        QFile f(QString::fromStdString(path.string()));
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), qint64(text.size()));
    }

    QTemporaryDir dir_;
    fs::path root_;
};

void BM_AuditMerge(benchmark::State& state) {
    const auto results = uint32_t(state.range(0));
    const Site s;
    const QString dataDirectory = QString::fromStdString(s.root().string());
    uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.writeResults(results, ++round);
        s.settle();
        state.ResumeTiming();
        auto form = std::make_unique<inventory::TfrmMerge>(nullptr, dataDirectory);
        if (!form->locked() || !inventory::MergeAuditFiles(*form)) {
            state.SkipWithError("the merge did not run");
            break;
        }
        inventory::MergeWorkstationAudits(*form);
    }
    state.counters["results"] = results;
    state.counters["workstations"] = kWorkstations;
}
BENCHMARK(BM_AuditMerge)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(int(fromEnv("VK_BENCH_REPETITIONS", 5)))
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xbase::CdxIndexSet::registerFactory();
    data::TApolloEnv env(data::TApolloEnv::Settings{true, false, false});
    ui::setMessageResponder([](const ui::MessageRequest&) { return ui::mbOK; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
