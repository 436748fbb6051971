// How long the window's thread goes without handling events while a long road runs in the real
// windows, at a large site. The program's main window is made as vkwin makes it (offscreen, logged in
// as the administrator) over each data directory: the demonstration data, then 200,000 and 1,000,000
// work orders (with notes and descriptions) beside 20,000 workstations with 100,000 items. Each road is
// driven as a person drives it, through the menu and the windows' own buttons; meanwhile a timer on the
// window's thread ticks every 10 ms, and the largest gap between two ticks is the longest the window
// stayed frozen. The roads: opening a work order from the list and by Find, a search for a common
// word, the first save when the full-text index lacks entries, the other modules' lists opened and the
// Help Desk list switched between its views, the audit merge of 1,000 results, the purge of the orders
// completed in 2,000 days and a value replaced in them, the work orders copied to a new table by
// Import / Export, 100 copies of a workstation, a workstation renumbered, the work-order and inventory
// graphs opened and closed, and Reindex Data Files (the full-text index rebuilt). Prints one line per
// road and size: the road's time, the longest stall, and how many stalls were over 100 ms. Other work on
// the machine shows up as stalls of its own: run it on a quiet one.
//
// Run: build/bin/bench_window_stalls DIR
// DIR keeps the data directories (DIR/demo, DIR/orders200000, DIR/orders1000000); a directory made once
// is reused by the next run (the largest takes about a minute to make). VK_BENCH_SIZES picks the sizes
// (e.g. "demo,200000"; the default is "demo,200000,1000000"); VK_BENCH_ROADS runs only the roads whose
// names contain one of its comma-separated words (e.g. "merge,save"); VK_BENCH_VERBOSE=1 prints every
// message the roads answer.
//
// The printing roads, run last: a workstation's list reports printed from the inventory and training lists
// (its items, its training history), and the status report printed and previewed from the report designer.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/frm_export.h"
#include "admin/frm_purge.h"
#include "admin/frm_replace.h"
#include "admin/pack_reindex.h"
#include "agent/program_list.h"
#include "app/vkwin/vkwin_main_window.h"
#include "bench/site/site_fixture.h"
#include "core/currency_edit.h"
#include "core/data_dictionary.h"
#include "core/fts_wrapper.h"
#include "core/main_form.h"
#include "core/new_data_directory.h"
#include "core/startup.h"
#include "helpdesk/hd_browse.h"
#include "helpdesk/hd_detail.h"
#include "helpdesk/wo_search_page.h"
#include "inventory/inv_browse.h"
#include "inventory/inv_detail.h"
#include "inventory/ws_copy.h"
#include "platform/data/table.h"
#include "platform/designer/designer_document.h"
#include "platform/designer/designer_window.h"
#include "platform/report/preview_window.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spin_edit.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"
#include "reports/graph_selector.h"
#include "reports/graph_viewer.h"
#include "training/tr_browse.h"

namespace fs = std::filesystem;

namespace {

using namespace benchsite;

const uint32_t kWorkstations = 20000;
const uint32_t kItemsPerWorkstation = 5;
const uint32_t kPrograms = 500;
const uint32_t kResults = 1000;
const QDate kToday(2026, 12, 14);
const char* const kCommonWord = "printer";

bool verbose() {
    return std::getenv("VK_BENCH_VERBOSE") != nullptr;
}

// ---- the data directories ----

// The demonstration data, or (orders > 0) a large site: `orders` work orders, a tenth of them open,
// 20,000 workstations with their items, the program table the merge identifies programs by, and the
// full-text index of the work orders.
void makeDirectory(const fs::path& dir, uint32_t orders) {
    core::NewDataDirectoryOptions options;
    options.administrator = {QStringLiteral("ADMIN"), QStringLiteral("bench-only")};
    options.demo = true;
    core::createDataDirectory(dir, options);
    if (orders == 0)
        return;
    fill(dir, "TASKS.DBF", orders, [orders](uint32_t i) {
        const QDate requested = kToday.addDays(-int(orders - i) / 50);
        Values v{
            {"WO_NUM", num(1000 + i)},
            {"REQDATE", requested.toString(QStringLiteral("yyyyMMdd")).toStdString()},
            {"REQTIME", "09:30"},
            {"TASK", taskOf(i, kWorkstations)},
            {"REQUEST", "Desk " + num(1 + i % kWorkstations)},
            {"WS_NUM", num(1 + i % kWorkstations)},
            {"NOTE", words(i, 12 + int(i % 20))},
            {"DESCRIPT", i % 3 ? words(i + 7, 20 + int(i % 30)) : std::string()},
        };
        if (i % 10 != 3)
            v.push_back({"COMPLETED",
                         requested.addDays(int(i % 9)).toString(QStringLiteral("yyyyMMdd")).toStdString()});
        return v;
    });
    fill(dir, "WORKSTAT.DBF", kWorkstations, [](uint32_t i) {
        return Values{{"WS_NUM", num(i)},
                      {"NAME", "Desk " + num(i)},
                      {"LOCATION", "Floor " + num(i % 40)},
                      {"CPU", "486"}};
    });
    fill(dir, "ITEM.DBF", kWorkstations * kItemsPerWorkstation, [](uint32_t i) {
        return Values{{"WS_NUM", num(1 + (i - 1) / kItemsPerWorkstation)},
                      {"PRODUCT", i % kItemsPerWorkstation ? "Monitor" : "Tower"},
                      {"TYPE", "Hardware"},
                      {"SER_NUM", "SN" + num(7000000 + i)}};
    });
    fill(dir, "PROGRAM.DBF", kPrograms, [](uint32_t i) {
        return Values{{"FILE", "PROG" + num(i) + ".EXE"},
                      {"SIZE", num(1000 + i)},
                      {"KEY", "PROG" + num(i) + ".EXE" + num(1000 + i)},
                      {"PROGRAM", "Program " + num(i)},
                      {"COMPANY", "Maker"}};
    });
    core::TFts fts;
    if (admin::rebuildTaskIndex(dir, fts, {}) != admin::FullTextResult::Done)
        std::abort();
}

void writeFile(const fs::path& path, const std::string& text) {
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        std::abort();
}

// Results of up to `count` of the workstations of `dir`, spread over the table, as the agents leave
// them in `data`: a hardware table with a changed field, a program list of 40 programs, a captured file.
void writeResults(const fs::path& dir, uint32_t count, uint32_t round) {
    std::vector<uint32_t> numbers;
    {
        auto t = xbase::Table::open((dir / "WORKSTAT.DBF").string(), xbase::OpenOptions{.readOnly = true});
        const int field = t->requireField("WS_NUM");
        for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
            t->goTo(r);
            numbers.push_back(uint32_t(std::stoul("0" + t->getString(field))));
        }
    }
    const fs::path data = dir / "data";
    fs::create_directories(data);
    xbase::TableSpec hw = core::tableSpec("DEVPROBE.DBF");
    const size_t step = std::max<size_t>(1, numbers.size() / count);
    for (size_t k = 0; k < count && k * step < numbers.size(); ++k) {
        const uint32_t n = numbers[k * step];
        hw.fileName = "HW" + num(n) + ".dbf";
        core::createTable(data.string(), hw);
        auto t = xbase::Table::open((data / hw.fileName).string());
        core::appendRecord(
            *t,
            {{"CPU", round % 2 ? "Pentium" : "486"}, {"AUDIT_DATE", "20261214"}, {"AUDIT_TIME", "09:00:00"}});
        t->close();
        std::string list;
        for (uint32_t p = 1; p <= 40; ++p)
            list += agent::programListLine("PROG" + num((n + p + round) % kPrograms + 1) + ".EXE",
                                           1000 + (n + p + round) % kPrograms + 1, "C:\\APPS\\");
        writeFile(data / ("FI" + num(n) + ".txt"), list);
        writeFile(data / (num(n) + ".F1"), "[boot]\r\nshell=progman.exe\r\n");
    }
}

fs::path entryOf(const fs::path& dir, const QString& name) {
    for (const auto& entry : fs::directory_iterator(dir))
        if (QString::fromStdString(entry.path().filename().string()).compare(name, Qt::CaseInsensitive) == 0)
            return entry.path();
    return dir / name.toStdString();
}

// ---- the meter ----

// Ticks every 10 ms on the window's thread while a road runs; a gap between two ticks is a time the
// window handled no event.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        over_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() {
        tick();
        timer_.stop();
    }
    double seconds() const { return double(clock_.elapsed()) / 1000; }
    double longest() const { return double(longest_) / 1000; }
    int over100() const { return over_; }

private:
    void tick() {
        const qint64 now = clock_.elapsed();
        const qint64 gap = now - last_;
        last_ = now;
        longest_ = std::max(longest_, gap);
        if (gap > 100)
            ++over_;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int over_ = 0;
};

// The messages the roads meet, answered as the person would (Yes where asked, else OK).
std::vector<QString> gMessages;

ui::MsgButton answer(const ui::MessageRequest& request) {
    gMessages.push_back(request.text);
    if (verbose())
        std::printf("    message: %s\n", qPrintable(request.text.left(200)));
    if (request.buttons & ui::mbYes)
        return ui::mbYes;
    return ui::mbOK;
}

bool sawMessage(const QString& part) {
    for (const QString& text : gMessages)
        if (text.contains(part))
            return true;
    return false;
}

// A modal dialog to fill in the next time one of that kind opens (the Find box).
std::function<bool(QWidget*)> gModalStep;

void watchModals(QObject* owner) {
    auto* poll = new QTimer(owner);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && gModalStep && gModalStep(modal))
            gModalStep = nullptr;
    });
    poll->start();
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct Row {
    std::string road;
    std::string size;
    double seconds = 0;
    double longest = 0;
    int over100 = 0;
};
std::vector<Row> gRows;

bool wanted(const std::string& road) {
    const char* env = std::getenv("VK_BENCH_ROADS");
    if (!env)
        return true;
    for (const QString& w : QString::fromLatin1(env).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (QString::fromStdString(road).contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

// Runs one road: `begin` starts it as the person does; the event loop runs until `done`.
void road(
    const std::string& name, const std::string& size, const std::function<void()>& begin,
    const std::function<bool()>& done = [] { return true; }) {
    gMessages.clear();
    StallMeter meter;
    meter.start();
    begin();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.stop();
    gRows.push_back({name, size, meter.seconds(), meter.longest(), meter.over100()});
    std::printf("%-48s %-10s %9.3f s  longest stall %7.3f s  stalls over 0.1 s: %d\n", name.c_str(),
                size.c_str(), meter.seconds(), meter.longest(), meter.over100());
    std::fflush(stdout);
}

// ---- the roads ----

class Site {
public:
    Site(const fs::path& dir, std::string size) : dir_(dir), size_(std::move(size)) {}

    void run() {
        QDir::setCurrent(QString::fromStdString(dir_.string()));
        if (!vkwin::prepareToStart(core::withTrailingSeparator(QString::fromStdString(dir_.string()))))
            std::abort();
        main_ = vkwin::makeMainWindow(tblStaf_, {QStringLiteral("ADMIN"), QStringLiteral("bench-only")});
        main_->show();
        main_->FormActivate();
        settle();

        helpDeskRoads();
        listRoads();
        if (wanted("audit merge of 1,000 results"))
            auditMerge();
        if (wanted("purge of completed work orders"))
            purgeWorkOrders();
        if (wanted("replace values"))
            replaceValues();
        exportRoads();
        if (wanted("workstation copy"))
            copyWorkstation();
        if (wanted("workstation renumbered"))
            renumberWorkstation();
        if (wanted("graph"))
            graphs();
        if (wanted("full-text index build (Reindex Data Files)"))
            reindex();
        printRoads();

        main_->close();
        settle();
        vkwin::freeDataModules(*main_);
        main_.reset();
        settle();
    }

private:
    template <class Form>
    Form* child() {
        for (QMdiSubWindow* sub : main_->mdiArea()->subWindowList())
            if (auto* form = qobject_cast<Form*>(sub->widget()))
                return form;
        return nullptr;
    }

    // Lets events run until `done` holds (at most ten seconds).
    static void waitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens the inventory list afresh.
    TfrmInvBrowse* inventoryList() {
        waitFor([this] { return child<TfrmInvBrowse>() == nullptr; });
        command("Inventory1");
        waitFor([this] { return child<TfrmInvBrowse>() != nullptr; });
        auto* list = child<TfrmInvBrowse>();
        if (!list)
            std::abort();
        return list;
    }

    void command(const char* name) {
        QAction* item = main_->action(QString::fromLatin1(name));
        if (!item || !item->isEnabled()) {
            std::printf("no command %s\n", name);
            std::abort();
        }
        item->trigger();
    }

    void closeDetail() {
        if (QPointer<TfrmHDDetail> detail = child<TfrmHDDetail>()) {
            detail->btnCancel->click();
            settle();
        }
    }

    void helpDeskRoads() {
        road("open the Help Desk list", size_, [&] { command("HelpDesk1"); });
        settle();
        auto* list = child<TfrmHDBrowse>();
        if (!list)
            std::abort();
        auto detailShown = [&] {
            TfrmHDDetail* d = child<TfrmHDDetail>();
            return d && d->isVisible();
        };

        if (wanted("Edit from the list")) {
            road(
                "open a work order (Edit from the list)", size_, [&] { list->btnEdit->click(); },
                detailShown);
            settle();
            closeDetail();
        }

        if (wanted("find a work order")) {
            const QString newest = newestOpenOrder();
            gModalStep = [newest](QWidget* modal) {
                auto* box = qobject_cast<QInputDialog*>(modal);
                if (!box)
                    return false;
                box->setTextValue(newest);
                box->accept();
                return true;
            };
            road(
                "find a work order by number", size_, [&] { list->btnFind->click(); }, detailShown);
            settle();
            closeDetail();
        }

        if (wanted("search for a common word")) {
            list->btnEdit->click();
            settle();
            TfrmHDDetail* detail = child<TfrmHDDetail>();
            detail->PageControl1->setCurrentWidget(detail->tabSearch);
            settle();
            helpdesk::TWorkOrderSearchPage* page = detail->searchPage;
            page->eSrch1->setText(QString::fromLatin1(kCommonWord));
            bool ended = false;
            QObject::connect(page, &helpdesk::TWorkOrderSearchPage::searchEnded, [&ended] { ended = true; });
            road(
                "search for a common word", size_, [&] { page->btnSearch->click(); }, [&] { return ended; });
            if (verbose())
                std::printf("    %lld hits\n", qlonglong(page->lastResult().records.size()));
            settle();
            closeDetail();
        }

        if (wanted("first save with index entries missing")) {
            const fs::path index = entryOf(dir_, QStringLiteral("tasks.ia"));
            const fs::path kept = dir_ / "tasks.ia.kept";
            fs::copy_file(index, kept, fs::copy_options::overwrite_existing);
            {
                core::TFts fts;
                fts.CreateIndex(QString::fromStdString(index.string()), 128, 3, 1, 1);
                fts.Add(QStringLiteral("one"));
                fts.Close();
            }
            list->btnEdit->click();
            settle();
            QPointer<TfrmHDDetail> detail = child<TfrmHDDetail>();
            road(
                "first save with index entries missing", size_, [&] { detail->btnSave->click(); },
                [&] { return !detail; });
            settle();
            fs::copy_file(kept, index, fs::copy_options::overwrite_existing);
            fs::remove(kept);
        }

        list->btnClose->click();
        settle();
    }

    // The highest work-order number among the open orders the list shows.
    QString newestOpenOrder() {
        auto t = xbase::Table::open((dir_ / "TASKS.DBF").string(), xbase::OpenOptions{.readOnly = true});
        const int wo = t->requireField("WO_NUM"), completed = t->requireField("COMPLETED");
        for (uint32_t r = t->physicalCount(); r >= 1; --r) {
            t->goTo(r);
            if (!t->isDeleted() && QString::fromStdString(t->getString(completed)).trimmed().isEmpty())
                return QString::fromStdString(t->getString(wo)).trimmed();
        }
        return QStringLiteral("1");
    }

    // ---- the other lists, and the Help Desk list's views ----

    // Each module's list opened from the menu and closed again, and the Help Desk list switched to its
    // other views (the Closed view's condition is tested on every work order).
    void listRoads() {
        const struct {
            const char* road;
            const char* command;
        } lists[] = {
            {"open the inventory list", "Inventory1"},
            {"open the purchase-order list", "Purchasing1"},
            {"open the training list", "Training1"},
            {"open the library list", "Library1"},
        };
        for (const auto& list : lists) {
            if (!wanted(list.road))
                continue;
            const int before = int(main_->mdiArea()->subWindowList().size());
            road(
                list.road, size_, [&] { command(list.command); },
                [&] { return int(main_->mdiArea()->subWindowList().size()) > before; });
            settle();
            main_->mdiArea()->closeAllSubWindows();
            settle();
        }
        if (!wanted("Help Desk list: "))
            return;
        command("HelpDesk1");
        settle();
        auto* list = child<TfrmHDBrowse>();
        if (!list)
            std::abort();
        road("Help Desk list: the Closed view", size_, [&] { list->optClosed->click(); });
        settle();
        road("Help Desk list: the All view", size_, [&] { list->optAll->click(); });
        settle();
        road("Help Desk list: back to the Open view", size_, [&] { list->optOpen->click(); });
        settle();
        list->btnClose->click();
        settle();
    }

    // ---- export ----

    // The work orders copied to a new table by Import / Export, and the copy removed again.
    void exportRoads() {
        if (!wanted("export of the work orders"))
            return;
        const fs::path out = dir_ / "exported";
        fs::remove_all(out);
        fs::create_directories(out);
        const QString from = QString::fromStdString(entryOf(dir_, QStringLiteral("TASKS.DBF")).string()),
                      to = QString::fromStdString((out / "WORKORD.DBF").string());
        gModalStep = [from, to](QWidget* modal) {
            auto* form = qobject_cast<admin::TfrmExport*>(modal);
            if (!form || form->property("benchStarted").toBool())
                return false;
            form->setProperty("benchStarted", true);
            form->edFrom->setText(from);
            form->edTo->setText(to);
            form->rbExport->setChecked(true);
            form->btnOK->click();
            form->reject();
            return true;
        };
        road(
            "export of the work orders (Import / Export)", size_, [&] { command("ImportExport1"); },
            [] { return sawMessage(QStringLiteral("Export successfully completed")); });
        settle();
        if (!sawMessage(QStringLiteral("Export successfully completed")))
            for (const QString& text : gMessages)
                std::printf("    message: %s\n", qPrintable(text.left(200)));
        fs::remove_all(out);
    }

    void auditMerge() {
        writeResults(dir_, kResults, ++round_);
        road(
            "audit merge of 1,000 results", size_, [&] { command("MergeVelkorAuditData1"); },
            [] { return sawMessage(QStringLiteral("Merge of audit data complete")); });
        settle();
    }

    // The orders completed in a stretch of 2,000 days (a tenth of a million orders, half of 200,000);
    // they are recalled afterwards, so that the directory stays as it was made.
    void purgeWorkOrders() {
        const QDate from = kToday.addDays(-4000), to = kToday.addDays(-2000);
        gModalStep = [from, to](QWidget* modal) {
            auto* purge = qobject_cast<admin::TfrmPurge*>(modal);
            if (!purge)
                return false;
            purge->edFromDate->setDate(from);
            purge->edToDate->setDate(to);
            purge->btnOK->click();
            return true;
        };
        road(
            "purge of completed work orders", size_, [&] { command("PurgeWorkOrder1"); },
            [] {
                return sawMessage(QStringLiteral("Purge Complete")) ||
                       sawMessage(QStringLiteral("No records"));
            });
        settle();
        auto t = xbase::Table::open((dir_ / "TASKS.DBF").string());
        const int completed = t->requireField("COMPLETED");
        const std::string low = from.toString(QStringLiteral("yyyyMMdd")).toStdString(),
                          high = to.toString(QStringLiteral("yyyyMMdd")).toStdString();
        uint32_t recalled = 0;
        for (uint32_t r = 1; r <= t->physicalCount(); ++r) {
            t->goTo(r);
            const std::string date = t->getString(completed);
            if (t->isDeleted() && date >= low && date <= high && t->lockCurrent()) {
                t->recall();
                t->unlockRecord(r);
                ++recalled;
            }
        }
        if (verbose())
            std::printf("    %u work orders recalled\n", recalled);
    }

    // The time requested of the orders completed in the purge's stretch, given the value it holds.
    void replaceValues() {
        const QString from = kToday.addDays(-4000).toString(QStringLiteral("yyyyMMdd")),
                      to = kToday.addDays(-2000).toString(QStringLiteral("yyyyMMdd"));
        gModalStep = [from, to](QWidget* modal) {
            auto* replace = qobject_cast<admin::TfrmReplace*>(modal);
            if (!replace)
                return false;
            replace->chooseDatabase(QStringLiteral("TASKS.DBF"));
            replace->cbField->setCurrentText(QStringLiteral("REQTIME"));
            replace->edValue->setText(QStringLiteral("09:30"));
            replace->edFilter->setText(
                QStringLiteral(R"(DTOS(COMPLETED) >= "%1" .AND. DTOS(COMPLETED) <= "%2")").arg(from, to));
            replace->btnOK->click();
            return true;
        };
        road(
            "replace values of completed work orders", size_, [&] { command("ReplaceValues1"); },
            [] {
                return sawMessage(QStringLiteral("records were replaced")) ||
                       sawMessage(QStringLiteral("No records"));
            });
        settle();
    }

    // 100 copies of the first workstation with its items, each under the next free number.
    void copyWorkstation() {
        TfrmInvBrowse* list = inventoryList();
        list->btnEdit->click();
        settle();
        QPointer<TfrmInvDetail> detail = child<TfrmInvDetail>();
        gModalStep = [](QWidget* modal) {
            auto* copy = qobject_cast<inventory::TfrmCopyWS*>(modal);
            if (!copy)
                return false;
            copy->seCopies->setValue(100);
            copy->cbCopyComponents->setChecked(true);
            copy->btnOK->click();
            return true;
        };
        road(
            "workstation copy (100 copies with items)", size_, [&] { detail->btnCopy->click(); },
            [] { return sawMessage(QStringLiteral("copies made")); });
        settle();
        if (detail)
            detail->btnClose->click();  // saved by Copy: Cancel has nothing left to drop
        settle();
        list->btnClose->click();
        settle();
    }

    // The first workstation of the list given a far number (and back again on the next run), its items
    // and audit files following, and saved.
    void renumberWorkstation() {
        TfrmInvBrowse* list = inventoryList();
        list->btnEdit->click();
        settle();
        QPointer<TfrmInvDetail> detail = child<TfrmInvDetail>();
        const int n = int(detail->ceditWSNUM->value());
        const int to = n < 100000 ? n + 700000 : n - 700000;
        road(
            "workstation renumbered and saved", size_,
            [&] {
                detail->ceditWSNUM->setValue(to);
                detail->btnClose->click();
            },
            [&] { return !detail; });
        settle();
        list->btnClose->click();
        settle();
    }

    // The first graph of the help desk (every work order loaded) and of the inventory (every
    // workstation and item).
    void graphs() {
        command("VelkorGraphs1");
        settle();
        auto* selector = child<TfrmGraphs>();
        for (const auto& [module, name] : {std::pair{2, "graph of the work orders"},
                                           std::pair{0, "graph of the workstations and items"}}) {
            selector->setModuleIndex(module);
            settle();
            road(
                name, size_, [&] { selector->btnOK->click(); },
                [&] { return child<TfrmGraphViewer>() != nullptr; });
            settle();
            road(
                std::string(name) + ", closed", size_,
                [&] {
                    for (TfrmGraphViewer* viewer : selector->viewers())
                        viewer->btnClose->click();
                },
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return child<TfrmGraphViewer>() == nullptr;
                });
            settle();
        }
        selector->btnCancel->click();
        settle();
    }

    void reindex() {
        road(
            "full-text index build (Reindex Data Files)", size_, [&] { command("ReindexDataFiles1"); },
            [] { return sawMessage(QStringLiteral("Operation")); });
        settle();
    }

    // ---- printing ----

    // The list reports of one workstation (its items, its training history) from the inventory and
    // training lists' Print, and the work-order status report printed from the report designer, each
    // to a PDF file as a machine with no printer set up writes it, the print dialog accepted.
    void printRoads() {
        QTemporaryDir pdfDir;
        qputenv("VK_PDF_DIR", pdfDir.path().toUtf8());
        const auto printed = [&pdfDir](const char* file) {
            return
                [&pdfDir, file] { return QFile::exists(QDir(pdfDir.path()).filePath(QLatin1String(file))); };
        };
        gModalStep = [](QWidget* modal) {
            if (auto* dialog = qobject_cast<QPrintDialog*>(modal))
                dialog->accept();
            return false;  // every print dialog of the roads below
        };
        if (wanted("work-station report (Inventory, Print)")) {
            TfrmInvBrowse* list = inventoryList();
            road(
                "work-station report (Inventory, Print)", size_, [&] { list->btnPrint->click(); },
                printed("Work-Station Configuration.pdf"));
            settle();
            list->btnClose->click();
            settle();
        }
        if (wanted("training history report (Training, Print)")) {
            command("Training1");
            waitFor([this] { return child<TfrmTRBrowse>() != nullptr; });
            TfrmTRBrowse* list = child<TfrmTRBrowse>();
            if (!list)
                std::abort();
            road(
                "training history report (Training, Print)", size_, [&] { list->btnPrint->click(); },
                printed("Training History Report.pdf"));
            settle();
            list->btnClose->click();
            settle();
        }
        const std::string designerPrint = "status report printed from the designer (Print)",
                          designerPreview = "status report previewed from the designer (page 1)";
        if (wanted(designerPrint) || wanted(designerPreview)) {
            const QString directory = QString::fromStdString(dir_.string());
            designer::DesignerWindow window(designer::DesignerDocument(
                directory, designer::loadDictionary(QCoreApplication::applicationDirPath(), directory)));
            window.show();
            if (!window.openReport(QDir(directory).filePath(QStringLiteral("WOSTATUS.RPT"))))
                std::abort();
            settle();
            const auto command = [&window](const QString& text) {
                for (QAction* a : window.findChildren<QAction*>())
                    if (a->text() == text)
                        return a;
                std::abort();
            };
            if (wanted(designerPrint)) {
                const QStringList pdfs{QStringLiteral("*.pdf")};
                road(
                    designerPrint, size_, [&] { command(QStringLiteral("&Print"))->trigger(); },
                    [&] { return !QDir(pdfDir.path()).entryList(pdfs, QDir::Files).isEmpty(); });
                settle();
                if (verbose())
                    std::printf("    %s\n", qPrintable(QDir(pdfDir.path()).entryList(QDir::Files).join(' ')));
            }
            if (wanted(designerPreview)) {
                road(
                    designerPreview, size_, [&] { command(QStringLiteral("Pre&view"))->trigger(); },
                    [&] { return window.previewWindow() && window.previewWindow()->shownPageIndex() == 0 &&
                                   window.previewWindow()->shownImageIndex() == 0;
                    });
                settle();
            }
            window.close();
            settle();
        }
        gModalStep = nullptr;
        qunsetenv("VK_PDF_DIR");
    }

    fs::path dir_;
    std::string size_;
    data::TTable tblStaf_;
    std::unique_ptr<TfrmMainForm> main_;
    uint32_t round_ = 0;
};

}  // namespace

// What only the offscreen platform says; a real display never does.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QStringLiteral("propagateSizeHints")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

int main(int argc, char** argv) {
    qInstallMessageHandler(quietOffscreen);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR (the data directories are kept there)\n", argv[0]);
        return 2;
    }
    xbase::CdxIndexSet::registerFactory();
    ui::setMessageResponder(answer);
    QObject modals;
    watchModals(&modals);

    const fs::path root = fs::absolute(argv[1]);
    const char* sizesEnv = std::getenv("VK_BENCH_SIZES");
    const QStringList sizes = QString::fromLatin1(sizesEnv ? sizesEnv : "demo,200000,1000000")
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& size : sizes) {
        const uint32_t orders = size == QLatin1String("demo") ? 0 : size.toUInt();
        const fs::path dir = root / (orders ? "orders" + num(orders) : std::string("demo"));
        if (!fs::exists(dir / "TASKS.DBF")) {
            const auto start = std::chrono::steady_clock::now();
            makeDirectory(dir, orders);
            std::printf("made %s in %.0f s\n", dir.string().c_str(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        Site(dir, size.toStdString()).run();
    }

    std::printf("\n| road | size | time | longest stall | stalls over 0.1 s |\n|---|---|---|---|---|\n");
    for (const Row& row : gRows)
        std::printf("| %s | %s | %.2f s | %.3f s | %d |\n", row.road.c_str(), row.size.c_str(), row.seconds,
                    row.longest, row.over100);
    return 0;
}
