// The work-order window and the full-text index at a large site: makes a data directory as vkinit does
// (the demonstration data), then a large one (200,000 work orders with their notes and descriptions,
// 20,000 workstations), and times on both: opening a work order from the list, a search for a common
// word, rebuilding the full-text index, and the first save when the index lacks entries. The two
// full-text rows are set beside plain FTS5 on the same texts, measured in the same run: the same query
// on the same index file, and the same texts inserted by one kept statement in one transaction.
//
// Run: build/bin/bench_site_full_text [directory to keep the large data in]
// VK_BENCH_ORDERS sets the work orders of the large directory; the workstations stay 20,000.
// VK_BENCH_SEARCH_RUNS=N times only the search and its plain FTS5 reference on the large directory, N
// times each, and prints the best and the median of each (for profiling the search alone);
// VK_BENCH_BUILD_RUNS=N does the same for the index build.

#include <sqlite3.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bench/site/site_fixture.h"
#include "admin/pack_reindex.h"
#include "core/access_control.h"
#include "core/fts_wrapper.h"
#include "core/new_data_directory.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/task_key_text.h"
#include "helpdesk/work_order_search.h"
#include "platform/data/apollo.h"
#include "platform/data/code_page.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;
using helpdesk::dmHD;

namespace {

using namespace benchsite;

const uint32_t kOrders = fromEnv("VK_BENCH_ORDERS", 200000);
const uint32_t kWorkstations = 20000;
const QDate kToday(2026, 12, 14);
const char* const kCommonWord = "printer";

void makeDirectory(const fs::path& dir, bool large) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("bench-only")};
    options.demo = true;
    core::createDataDirectory(dir, options);
    if (!large)
        return;
    fill(dir, "TASKS.DBF", kOrders, [](uint32_t i) {
        const QDate requested = kToday.addDays(-int(kOrders - i) / 50);
        return std::vector<std::pair<std::string, std::string>>{
            {"WO_NUM", num(1000 + i)},
            {"REQDATE", requested.toString(QStringLiteral("yyyyMMdd")).toStdString()},
            {"TASK", taskOf(i, kWorkstations)},
            {"REQUEST", "Desk " + num(1 + i % kWorkstations)},
            {"WS_NUM", num(1 + i % kWorkstations)},
            {"NOTE", words(i, 12 + int(i % 20))},
            {"DESCRIPT", i % 3 ? words(i + 7, 20 + int(i % 30)) : std::string()},
        };
    });
    fill(dir, "WORKSTAT.DBF", kWorkstations, [](uint32_t i) {
        return std::vector<std::pair<std::string, std::string>>{
            {"WS_NUM", num(i)}, {"NAME", "Desk " + num(i)}, {"LOCATION", "Floor " + num(i % 40)}};
    });
    core::TFts fts;
    if (admin::rebuildTaskIndex(dir, fts, {}) != admin::FullTextResult::Done)
        std::abort();
}

double secondsOf(const std::function<void()>& fn, int runs = 3) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

fs::path indexOf(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (QString::fromStdString(entry.path().filename().string())
                .compare(QStringLiteral("tasks.ia"), Qt::CaseInsensitive) == 0)
            return entry.path();
    return dir / "Tasks.IA";
}

// Plain FTS5: the same query on the same index file, every hit read.
size_t plainSearch(const fs::path& index) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY rowid", -1, &st,
                       nullptr);
    const std::string expr = std::string("\"") + kCommonWord + "\"";
    sqlite3_bind_text(st, 1, expr.c_str(), -1, SQLITE_TRANSIENT);
    size_t hits = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++hits;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return hits;
}

// The search as the window's thread runs it: the hits handed out in batches as they are found (here
// only taken, where the window reads their deletion marks when `tasks` is given). The hits.
size_t windowSearch(const fs::path& index, xbase::Table* tasks = nullptr) {
    helpdesk::WorkOrderSearchRequest request;
    request.words1 = QString::fromLatin1(kCommonWord);
    size_t taken = 0;
    helpdesk::SearchHits hits;
    hits.batch = [&](const QVector<quint32>& batch) {
        if (tasks)
            taken +=
                xbase::liveRecords(*tasks, std::span<const uint32_t>(batch.constData(), size_t(batch.size())))
                    .size();
        else
            taken += size_t(batch.size());
    };
    const auto result =
        helpdesk::searchWorkOrders(QString::fromStdString(index.string()), request, {}, nullptr, hits);
    if (!tasks && taken != size_t(result.records.size()))
        std::printf("the batches handed out %zu hits of %lld\n", taken, qlonglong(result.records.size()));
    return taken;
}

// The key texts of every work order, as the rebuild makes them (read beforehand, not timed).
std::vector<std::string> keyTexts(const fs::path& dir) {
    auto t = xbase::Table::open((dir / "TASKS.DBF").string(), xbase::OpenOptions{.readOnly = true});
    const int task = t->requireField("TASK"), note = t->requireField("NOTE"),
              descript = t->requireField("DESCRIPT");
    std::vector<std::string> texts;
    for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
        t->goTo(r);
        texts.push_back(
            helpdesk::taskKeyText(data::decodeText(t->getString(task), data::CodePage::Windows1252),
                                  data::decodeText(t->getMemo(note), data::CodePage::Windows1252),
                                  data::decodeText(t->getMemo(descript), data::CodePage::Windows1252))
                .toStdString());
    }
    return texts;
}

// Plain FTS5: the texts inserted into a new index by one kept statement in one transaction.
void plainBuild(const fs::path& file, const std::vector<std::string>& texts) {
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE VIRTUAL TABLE entries USING fts5(body, tokenize = 'unicode61 remove_diacritics 0');"
                 " BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries(rowid, body) VALUES(?, ?)", -1, &st, nullptr);
    int rowid = 0;
    for (const std::string& text : texts) {
        sqlite3_bind_int(st, 1, ++rowid);
        sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::remove(file);
}

struct Row {
    double seconds = 0;
    double plain = -1;  // the plain FTS5 reference, where there is one
};

std::map<std::string, Row> measure(const fs::path& dir) {
    std::map<std::string, Row> rows;
    const QString path = QString::fromStdString(dir.string());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path);
    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
    auto* module = new helpdesk::TdmHD(nullptr, path);
    dmHD = module;
    TAccessControl::Rights rights{};
    rights.fill(1);
    TAccessControl access(QStringLiteral("ADMIN"), QStringLiteral("Administrator"), rights);

    data::TTable* tasks = dmHD->tblTasks;
    tasks->first();
    const int newest = tasks->fieldByName(QStringLiteral("WO_NUM"))->asInteger();
    rows["open a work order (Edit from the list)"].seconds = secondsOf([&] {
        if (!tasks->findKey({newest}))
            std::abort();
        tasks->edit();
        TfrmHDDetail* form = OpenHDDetail(nullptr, &access);
        form->show();
        QApplication::processEvents();
        form->btnCancelClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });

    const fs::path index = indexOf(dir);
    size_t hits = 0;
    Row& search = rows["search for a common word"];
    search.seconds = secondsOf([&] { hits = windowSearch(index); });
    search.plain = secondsOf([&] {
        if (plainSearch(index) != hits)
            std::printf("plain FTS5 found another number of hits than the search (%zu)\n", hits);
    });

    // The first save when the index holds one entry only (made afresh beside the orders).
    const fs::path kept = dir / "tasks.ia.kept";
    fs::copy_file(index, kept, fs::copy_options::overwrite_existing);
    {
        core::TFts fts;
        fts.CreateIndex(QString::fromStdString(index.string()), 128, 3, 1, 1);
        fts.Add(QStringLiteral("one"));
        fts.Close();
    }
    tasks->first();
    rows["first save with index entries missing"].seconds = secondsOf(
        [&] {
            tasks->edit();
            tasks->fieldByName(QStringLiteral("TASK"))->setAsString(QStringLiteral("Printer saved again"));
            tasks->post();
        },
        1);
    fs::copy_file(kept, index, fs::copy_options::overwrite_existing);
    fs::remove(kept);

    dmHD = nullptr;
    delete module;

    const std::vector<std::string> texts = keyTexts(dir);
    Row& build = rows["full-text index build"];
    build.seconds = secondsOf([&] {
        core::TFts fts;
        if (admin::rebuildTaskIndex(dir, fts, {}) != admin::FullTextResult::Done)
            std::abort();
    });
    build.plain = secondsOf([&] { plainBuild(dir / "plain.fts", texts); });
    QDir::setCurrent(previous);
    return rows;
}

// The search and plain FTS5 alternately, `runs` times each: the best and the median of each; then the
// search with the deletion marks of its hits read as the window's thread reads them.
void measureSearchOnly(const fs::path& dir, int runs) {
    const fs::path index = indexOf(dir);
    std::vector<double> ours, plain, marked;
    size_t hits = 0, live = 0;
    auto tasks = xbase::Table::open((dir / "TASKS.DBF").string(), xbase::OpenOptions{.readOnly = true});
    for (int run = 0; run < runs; ++run) {
        ours.push_back(secondsOf([&] { hits = windowSearch(index); }, 1));
        plain.push_back(secondsOf([&] { plainSearch(index); }, 1));
        marked.push_back(secondsOf([&] { live = windowSearch(index, tasks.get()); }, 1));
    }
    for (auto* v : {&ours, &plain, &marked})
        std::sort(v->begin(), v->end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf(
        "search for a common word (%zu hits, %d runs): ours best %.1f ms median %.1f ms;"
        " plain FTS5 best %.1f ms median %.1f ms; ratio of medians %.2f\n",
        hits, runs, ours.front() * 1000, median(ours) * 1000, plain.front() * 1000, median(plain) * 1000,
        median(ours) / median(plain));
    std::printf("with the deletion marks of the hits read (%zu live): best %.1f ms median %.1f ms\n", live,
                marked.front() * 1000, median(marked) * 1000);
}

// The index build and plain FTS5 alternately, `runs` times each: the best and the median of each.
void measureBuildOnly(const fs::path& dir, int runs) {
    const std::vector<std::string> texts = keyTexts(dir);
    std::vector<double> ours, plain;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(secondsOf(
            [&] {
                core::TFts fts;
                if (admin::rebuildTaskIndex(dir, fts, {}) != admin::FullTextResult::Done)
                    std::abort();
            },
            1));
        plain.push_back(secondsOf([&] { plainBuild(dir / "plain.fts", texts); }, 1));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(plain.begin(), plain.end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf(
        "full-text index build (%d runs): ours best %.0f ms median %.0f ms; plain FTS5 best %.0f ms"
        " median %.0f ms; ratio of medians %.2f\n",
        runs, ours.front() * 1000, median(ours) * 1000, plain.front() * 1000, median(plain) * 1000,
        median(ours) / median(plain));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xbase::CdxIndexSet::registerFactory();
    QTemporaryDir scratch;
    const fs::path demoDir = fs::path(scratch.path().toStdString()) / "demo";
    const fs::path largeDir = argc > 1 ? fs::path(argv[1]) : fs::path(scratch.path().toStdString()) / "large";
    makeDirectory(demoDir, false);
    const auto madeAt = std::chrono::steady_clock::now();
    if (!fs::exists(largeDir / "TASKS.DBF"))
        makeDirectory(largeDir, true);
    if (const uint32_t runs = fromEnv("VK_BENCH_SEARCH_RUNS", 0); runs > 0) {
        measureSearchOnly(largeDir, int(runs));
        return 0;
    }
    if (const uint32_t runs = fromEnv("VK_BENCH_BUILD_RUNS", 0); runs > 0) {
        measureBuildOnly(largeDir, int(runs));
        return 0;
    }
    std::printf("large directory %s ready in %.1f s (%u work orders, %u workstations)\n",
                largeDir.string().c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - madeAt).count(), kOrders,
                kWorkstations);
    const auto demo = measure(demoDir);
    const auto large = measure(largeDir);
    std::printf("| operation | demo | large | plain FTS5, large | large / plain |\n|---|---|---|---|---|\n");
    for (const auto& [name, row] : large) {
        const Row& base = demo.at(name);
        if (row.plain < 0)
            std::printf("| %s | %.1f ms | %.1f ms | | |\n", name.c_str(), base.seconds * 1000,
                        row.seconds * 1000);
        else
            std::printf("| %s | %.1f ms | %.1f ms | %.1f ms | %.2f |\n", name.c_str(), base.seconds * 1000,
                        row.seconds * 1000, row.plain * 1000, row.seconds / row.plain);
    }
    return 0;
}
