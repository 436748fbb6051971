// The help desk, inventory and purchasing at a large site: makes a data directory as vkinit does (the
// demonstration data), then a large one (200,000 work orders, about a tenth open; 20,000 workstations
// with 100,000 items; 20,000 purchase orders with 60,000 lines), and times the everyday operations on
// both through the code the windows call (data module, grid model and grid, queries, finds, counts,
// the main window's refresh), without showing a window. Prints one line per operation: demo, large.
//
// Run: build/bin/bench_large_site [directory to keep the large data in]
// VK_BENCH_ORDERS scales the large directory (work orders; the other tables follow); VK_BENCH_NO_PDF=1
// leaves out printing the status report to PDF.

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/site/site_fixture.h"
#include "bench/site/report_roads.h"
#include "core/new_data_directory.h"
#include "helpdesk/dm_hd.h"
#include "helpdesk/hd_module.h"
#include "helpdesk/quick_stat.h"
#include "helpdesk/work_order_filter.h"
#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/field.h"
#include "platform/data/record_membership.h"
#include "platform/data/table.h"
#include "platform/ui/grid.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;
using helpdesk::dmHD;

namespace {

using namespace benchsite;

const uint32_t kOrders = fromEnv("VK_BENCH_ORDERS", 200000);
const uint32_t kWorkstations = kOrders / 10;
const uint32_t kItemsPerWorkstation = 5;
const uint32_t kPurchaseOrders = kOrders / 10;
const uint32_t kLinesPerOrder = 3;
// About 118 orders per requestor, as at the site.
const uint32_t kRequestors = std::max<uint32_t>(1, kOrders / 118);
const QDate kToday(2026, 12, 14);
const char* const kTechnicians[] = {"Bob Smith", "Carol Jones", "Dave Brown", "Erin White", "Frank Black"};

std::string dtos(const QDate& d) {
    return d.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

void makeLarge(const fs::path& dir) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("bench-only")};
    options.demo = true;
    core::createDataDirectory(dir, options);
    fill(dir, "TASKS.DBF", kOrders, [](uint32_t i) {
        const QDate requested = kToday.addDays(-int(kOrders - i) / 50);
        std::vector<std::pair<std::string, std::string>> v{
            {"WO_NUM", num(1000 + i)},
            {"REQDATE", dtos(requested)},
            {"REQTIME", "09:30"},
            {"TASK", "Printer on floor " + num(i % 40) + " does not answer"},
            {"REQUEST", "Requestor " + num(i % kRequestors)},
            {"RESPONS", kTechnicians[i % 5]},
            {"TYPE", i % 3 ? "Hardware" : "Software"},
            {"PRIORITY", i % 4 ? "Normal" : "High"},
            {"DUEDATE", dtos(requested.addDays(int(i % 14)))},
            {"WS_NUM", num(1 + i % kWorkstations)},
            {"DEPT_NUM", num(100 + i % 50)},
        };
        if (i % 10 != 3)  // a tenth stay open
            v.push_back({"COMPLETED", dtos(requested.addDays(int(i % 9)))});
        return v;
    });
    fill(dir, "WORKSTAT.DBF", kWorkstations, [](uint32_t i) {
        return std::vector<std::pair<std::string, std::string>>{
            {"WS_NUM", num(i)}, {"NAME", "Desk " + num(i)}, {"LOCATION", "Floor " + num(i % 40)}};
    });
    fill(dir, "ITEM.DBF", kWorkstations * kItemsPerWorkstation, [](uint32_t i) {
        return std::vector<std::pair<std::string, std::string>>{
            {"WS_NUM", num(1 + (i - 1) / kItemsPerWorkstation)},
            {"PRODUCT", i % kItemsPerWorkstation ? "Monitor" : "Tower"},
            {"TYPE", "Hardware"},
            {"SER_NUM", "SN" + num(7000000 + i)}};
    });
    fill(dir, "PURCHASE.DBF", kPurchaseOrders, [](uint32_t i) {
        return std::vector<std::pair<std::string, std::string>>{
            {"PONUM", "P" + num(100000 + i)},
            {"VENDOR", "Vendor " + num(i % 300)},
            {"PODATE", dtos(kToday.addDays(-int(i % 2000)))}};
    });
    fill(dir, "POITEM.DBF", kPurchaseOrders * kLinesPerOrder, [](uint32_t i) {
        return std::vector<std::pair<std::string, std::string>>{
            {"PONUM", "P" + num(100000 + 1 + (i - 1) / kLinesPerOrder)}, {"PRODUCT", "Toner " + num(i % 20)}};
    });
}

void makeDemo(const fs::path& dir) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("bench-only")};
    options.demo = true;
    core::createDataDirectory(dir, options);
}

// The best of a few runs.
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

// The first screen of a grid: 25 rows of every column, as the view paints them.
void paintFirstScreen(ui::TableModel& model) {
    for (int row = 0; row < std::min(25, model.rowCount()); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            (void)model.data(model.index(row, column));
}

// The first work order, the one in the middle and the last, by number.
std::vector<int> probeNumbers(data::TTable& tasks) {
    std::vector<int> numbers;
    data::TTable& t = tasks;
    t.last();
    const int low = t.fieldByName(QStringLiteral("WO_NUM"))->asInteger();
    t.first();
    const int high = t.fieldByName(QStringLiteral("WO_NUM"))->asInteger();
    return {high, (low + high) / 2, low};
}

std::map<std::string, double> measure(const fs::path& dir) {
    std::map<std::string, double> times;
    const QString path = QString::fromStdString(dir.string());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path);
    data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
    auto* module = new helpdesk::TdmHD(nullptr, path);
    dmHD = module;
    data::TTable* tasks = dmHD->tblTasks;
    ui::TDBGrid grid;
    grid.resize(600, 400);
    grid.setDataSource(dmHD->dsTasks);
    grid.setColumns({QStringLiteral("WO_NUM"), QStringLiteral("REQDATE"), QStringLiteral("REQTIME"),
                     QStringLiteral("TASK"), QStringLiteral("REQUEST"), QStringLiteral("RESPONS"),
                     QStringLiteral("PRIORITY"), QStringLiteral("DUEDATE")});
    ui::TableModel& model = *grid.tableModel();
    const QString openBase = helpdesk::viewBaseFilter(helpdesk::WorkOrderView::Open, {});
    auto showView = [&](helpdesk::WorkOrderView view) {
        tasks->disableControls();
        tasks->setIndexName(QStringLiteral("WO_NUM"));
        dmHD->apTasks->query(helpdesk::viewBaseFilter(view, {}));
        tasks->enableControls();
        paintFirstScreen(model);
    };
    times["work-order list, Open view"] = secondsOf([&] { showView(helpdesk::WorkOrderView::Open); });
    times["work-order list, All view"] = secondsOf([&] { showView(helpdesk::WorkOrderView::All); });

    // Find by number, in the All view just shown: the seek, whether it is listed, the grid put on it
    // (the rows up to it read).
    const std::vector<int> probes = probeNumbers(*tasks);
    times["Find work order by number (first, middle, last)"] =
        secondsOf([&] {
            for (const int wanted : probes) {
                showView(helpdesk::WorkOrderView::All);
                data::TTable* all = dmHD->tblTasksRO;
                all->refresh();
                if (!all->findKey({wanted}))
                    std::abort();
                const quint32 recno = all->recNo();
                tasks->disableControls();
                const bool listed = data::isListed(*tasks, recno) && tasks->gotoRecord(recno);
                tasks->enableControls();
                if (!listed || model.recnoAt(grid.currentIndex().row()) != recno)
                    std::abort();
            }
        }) /
        double(probes.size());

    showView(helpdesk::WorkOrderView::Open);
    times["Quick Statistics"] =
        secondsOf([&] { (void)helpdesk::countQuickStat(tasks, QStringLiteral("Bob Smith"), kToday); });
    times["filter by requestor, clear it"] = secondsOf([&] {
        helpdesk::WorkOrderCriteria criteria;
        criteria.requestor = QStringLiteral("Requestor 17");
        dmHD->apTasks->query(helpdesk::buildWorkOrderFilter(openBase, criteria));
        paintFirstScreen(model);
        dmHD->apTasks->query(helpdesk::buildWorkOrderFilter(openBase, {}));
        paintFirstScreen(model);
    });

    // The main window's 10-second refresh while the list is open: nothing changed, then after another
    // user changed one order.
    // Files written a moment ago are read again whatever they look like (see change_watch.h): the idle
    // refresh is timed once they have settled.
    helpdesk::refreshHelpDeskTables();
    QThread::msleep(2100);
    helpdesk::refreshHelpDeskTables();
    times["refresh, nothing changed"] = secondsOf([&] { helpdesk::refreshHelpDeskTables(); });
    {
        data::TTable other;
        other.setDatabaseName(path);
        other.setTableName(QStringLiteral("TASKS.DBF"));
        other.open();
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            other.first();
            other.edit();
            other.fieldByName(QStringLiteral("TASK"))->setAsString(QStringLiteral("Changed %1").arg(round));
            other.post();
            best = std::min(best, secondsOf([] { helpdesk::refreshHelpDeskTables(); }, 1));
        }
        times["refresh, another user changed an order"] = best;
    }

    // Inventory: a workstation with its items, and a find by an item's serial number.
    data::TTable workstations, items;
    for (auto* t : {&workstations, &items}) {
        t->setDatabaseName(path);
        t->setReadOnly(true);
    }
    workstations.setTableName(QStringLiteral("WORKSTAT.DBF"));
    items.setTableName(QStringLiteral("ITEM.DBF"));
    workstations.open();
    items.open();
    workstations.setIndexName(QStringLiteral("WS_NUM"));
    data::TDataSource itemSource(&items, nullptr);
    ui::TDBGrid itemGrid;
    itemGrid.setDataSource(&itemSource);
    workstations.first();
    workstations.moveBy(workstations.recordCount() / 2);
    const int middleWs = workstations.fieldByName(QStringLiteral("WS_NUM"))->asInteger();
    auto openWorkstation = [&](int ws) {
        if (!workstations.findKey({ws}))
            std::abort();
        items.setQuery(QStringLiteral("(WS_NUM = %1)").arg(ws));
        paintFirstScreen(*itemGrid.tableModel());
    };
    times["open a workstation with its items"] = secondsOf([&] { openWorkstation(middleWs); });
    items.setQuery({});
    items.setIndexName(QStringLiteral("SER_NUM"));
    items.last();
    const QString serial = items.fieldByName(QStringLiteral("SER_NUM"))->asString();
    times["Find workstation by serial number"] = secondsOf([&] {
        items.setQuery({});
        items.setIndexName(QStringLiteral("SER_NUM"));
        if (!items.findKey({serial.toUpper()}))
            std::abort();
        const int ws = items.fieldByName(QStringLiteral("WS_NUM"))->asInteger();
        items.setIndexName({});
        openWorkstation(ws);
    });

    measureReportRoads(dir, times);

    grid.setDataSource(nullptr);
    dmHD = nullptr;
    delete module;
    QDir::setCurrent(previous);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    xbase::CdxIndexSet::registerFactory();
    QTemporaryDir scratch;
    const fs::path demoDir = fs::path(scratch.path().toStdString()) / "demo";
    const fs::path largeDir = argc > 1 ? fs::path(argv[1]) : fs::path(scratch.path().toStdString()) / "large";
    makeDemo(demoDir);
    const auto madeAt = std::chrono::steady_clock::now();
    if (!fs::exists(largeDir / "TASKS.DBF"))
        makeLarge(largeDir);
    std::printf("large directory %s ready in %.1f s (%u work orders)\n", largeDir.string().c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - madeAt).count(), kOrders);
    const auto demo = measure(demoDir);
    const auto large = measure(largeDir);
    std::printf("| operation | demo | large | at most 2 x demo + 0.5 s |\n|---|---|---|---|\n");
    for (const auto& [name, seconds] : large) {
        const double base = demo.at(name);
        std::printf("| %s | %.1f ms | %.1f ms | %s |\n", name.c_str(), base * 1000, seconds * 1000,
                    seconds <= 2 * base + 0.5 ? "yes" : "NO");
    }
    return 0;
}
