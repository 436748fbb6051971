/*
 * Reads each graph data set from the shared tables into the selector's GraphDataSet. Every loader
 * keeps a LoadSession for the window state and a Walk that opens tables and steps through them,
 * either directly or through a relation carrying the filter expression. Tables are opened first.
 * Then the lists are emptied and marked "NONE", and each row is read through graphText, graphDate
 * and graphAmount. The markers name the set only after the walk reaches the end.
 */
#include "reports/graph_loaders.h"

#include <QCoreApplication>
#include <QWidget>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "core/busy_cursor.h"
#include "core/progress_dlg.h"
#include "platform/c4/c4.h"
#include "platform/ui/message_box.h"

namespace reports {

namespace {

const QString kNoRecords = QStringLiteral("No Records were Selected for this Filter");

// The window around a load: the selector disabled, the progress window without Cancel, the hourglass.
// Everything is undone on every way out.
class LoadSession {
public:
    LoadSession(QWidget* selector, const QString& title, const QString& line) : selector_(selector) {
        if (selector_)
            selector_->setEnabled(false);
        progress_ = std::make_unique<core::TProgressDlg>(selector);
        progress_->SetTitle(title);
        if (!line.isEmpty())
            progress_->ShowLine1(line);
        progress_->SetCancelVisible(false);
        progress_->show();
    }
    // Runs on every return of a loader, since each one keeps its session as a local; the selector
    // is enabled again only after the progress window is gone.
    ~LoadSession() {
        cursor_.restore();
        progress_.reset();
        if (selector_)
            selector_->setEnabled(true);
    }
    // The bar takes at most 65535 steps: a table of 100000 records gets a maximum of 65535.
    void setMax(long count) { progress_->SetProgressMax(int(std::min<long>(count, 65535))); }
    // Between records: the bar moves and the windows repaint; typing and clicks wait until the load
    // ends, so no command can work on half-loaded records.
    void step() {
        progress_->StepProgress();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void fail(const QString& text) {
        // The hourglass goes before the message box shows, so the message is not answered under a
        // busy cursor; the destructor restores it once more on the way out.
        cursor_.restore();
        ui::showError(text, {}, selector_);
    }

private:
    QWidget* selector_;
    std::unique_ptr<core::TProgressDlg> progress_;
    BusyCursor cursor_;
};

std::string field(c4::DATA4* data, const char* name) {
    return c4::f4str(c4::d4field(data, name));
}

// A table of the current directory opened read-only, optionally walked through a relation whose
// query is the expression. open() and start() report their failures through the session.
class Walk {
public:
    explicit Walk(LoadSession& session) : session_(session), code_(c4::code4initP()) {
        c4::code4readOnly(code_.get(), 1);
    }
    ~Walk() {
        if (relation_)
            c4::relate4free(relation_, 0);
    }
    c4::DATA4* open(const char* stem) {
        c4::DATA4* data = c4::d4open(code_.get(), stem);
        // On failure the message carries the reader's own error text, and the null result makes
        // the caller return before any list is touched.
        if (!data)
            session_.fail(QStringLiteral("Cannot open %1: %2")
                              .arg(QString::fromLatin1(stem), QString::fromStdString(code_->errorText)));
        return data;
    }
    // A walk that ended on anything but the end of the table: the message is shown; true then.
    bool broken(int rc, const char* stem) {
        // Success counts as unbroken too, so the check can follow a single positioning call as
        // well as a loop that ran to the end.
        if (rc == c4::r4success || rc == c4::r4eof)
            return false;
        session_.fail(QStringLiteral("Cannot read %1: %2")
                          .arg(QString::fromLatin1(stem), QString::fromStdString(code_->errorText)));
        return true;
    }
    // Positions on the first record (satisfying the expression when one is given); false when the
    // expression was refused (the message is shown).
    bool start(c4::DATA4* data, const QString& expression, int* rc) {
        // A blank or all-space expression walks the whole table directly and makes no relation; rc
        // then holds d4top's result.
        if (expression.trimmed().isEmpty()) {
            *rc = c4::d4top(data);
            return true;
        }
        relation_ = c4::relate4init(data);
        // Any refusal of the query reads as no records for this filter; the caller returns with
        // its lists already emptied and marked "NONE".
        if (c4::relate4querySet(relation_, expression.toLatin1().toStdString()) != c4::r4success) {
            session_.fail(kNoRecords);
            return false;
        }
        *rc = c4::relate4top(relation_);
        return true;
    }
    // Both go through the relation once one exists, so every step keeps to the filter.
    int top(c4::DATA4* data) { return relation_ ? c4::relate4top(relation_) : c4::d4top(data); }
    int next(c4::DATA4* data) { return relation_ ? c4::relate4skip(relation_, 1) : c4::d4skip(data, 1); }

private:
    LoadSession& session_;
    std::unique_ptr<c4::CODE4> code_;
    c4::RELATE4* relation_ = nullptr;
};

using RowReader = void (*)(c4::DATA4*, GraphDataSet&);

// Lists emptied by a load that did not finish hold no data set: the next choice must load again.
void markNothingLoaded(GraphDataSet& data) {
    data.LoadedDataSet = QStringLiteral("NONE");
    data.LoadedModule = 99;
}

// The common loader over one table: `replaceItems` also empties the item list; `reserve` makes room
// for a record per row before the walk (not for tallies). The table is opened
// before anything is emptied, so a table that cannot be opened leaves the lists whole.
void loadOne(GraphDataSet& data, QWidget* selector, const QString& expression, const char* stem,
             const QString& title, const QString& line, bool replaceItems, const QString& dataSet, int module,
             RowReader read, bool reserve = true) {
    LoadSession session(selector, title, line);
    // Declared after the session it refers to, so it is destroyed first and frees its relation
    // while the session still lives.
    Walk walk(session);
    c4::DATA4* table = walk.open(stem);
    if (!table)
        return;
    // Assigned afresh rather than cleared: a cleared list keeps its capacity.
    data.PrimaryRecords = {};
    data.WorkOrders.clear();
    if (replaceItems)
        data.ItemRecords = {};
    // Marked before the walk, so every return below this point leaves the emptied lists flagged as
    // not loaded.
    markNothingLoaded(data);
    const long count = c4::d4recCountDo(table);
    session.setMax(count);
    // Room for every record of the table, even when the expression picks only some; a negative
    // count reserves none.
    if (reserve)
        data.PrimaryRecords.reserve(std::size_t(std::max(count, 0L)));
    int rc = 0;
    if (!walk.start(table, expression, &rc))
        return;
    // Reads while each step succeeds; r4eof or an error ends the loop, and broken() tells them
    // apart.
    for (; rc == c4::r4success; rc = walk.next(table)) {
        session.step();
        read(table, data);
    }
    if (walk.broken(rc, stem))
        return;
    // Reached only after a walk to the end, so the markers never name a partial set.
    data.LoadedDataSet = dataSet;
    data.LoadedModule = module;
}

// The audit date is read only for the inventory set.
WorkstationGraphRecord workstation(c4::DATA4* t, bool withAuditDate) {
    WorkstationGraphRecord r;
    r.BUS = graphText(field(t, "bus"), 8);
    r.CPU = graphText(field(t, "cpu"), 20);
    r.LAN_CARD = graphText(field(t, "lan_card"), 55);
    r.DOS_VER = graphText(field(t, "dos_ver"), 20);
    r.SHELL_VER = graphText(field(t, "shell_ver"), 10);
    r.VIDEO = graphText(field(t, "video"), 20);
    if (withAuditDate)
        r.AUDIT_DATE = graphDate(field(t, "Audit_Date"));
    return r;
}

const QString kInventoryTitle = QStringLiteral("Loading Inventory Data");
const QString kProcessing = QStringLiteral("Processing...");

}  // namespace

std::string graphText(const std::string& stored, std::size_t width) {
    std::string text = stored.substr(0, width);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        // ASCII letters go through toupper; the small accented letters move down by 0x20 to their
        // capitals, so 0xE9 becomes 0xC9, while 0xF7, the division sign, stays.
        if (u < 128)
            c = char(std::toupper(u));
        else if ((u >= 0xE0 && u <= 0xFE && u != 0xF7))  // Windows-1252 accented small letters
            c = char(u - 0x20);
    }
    return text;
}

xbase::Date graphDate(const std::string& stored) {
    // Fewer than 8 bytes, or a blank month and day, give the empty date.
    if (stored.size() < 8 || stored.substr(4, 4).find_first_not_of(' ') == std::string::npos)
        return {};
    // All eight bytes must be digits before stoi reads them, so "2024 3 5" gives the empty date
    // rather than a partial one.
    for (int i = 0; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(stored[i])))
            return {};
    const auto d = xbase::Date::fromYmd(std::stoi(stored.substr(0, 4)), std::stoi(stored.substr(4, 2)),
                                        std::stoi(stored.substr(6, 2)));
    // Example: "20240315" gives 15 March 2024; when fromYmd gives no date, the empty date is
    // returned.
    return d ? *d : xbase::Date();
}

double graphAmount(const std::string& stored) {
    const auto first = stored.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    // Blanks are trimmed at both ends and the number must then fill the rest: "  12.50 " gives
    // 12.5, while "12,50" gives 0 because parsing stops at the comma.
    const std::string text = stored.substr(first, stored.find_last_not_of(' ') - first + 1);
    // Stored numbers hold "." whatever the user's locale: strtod would stop at it under a comma locale.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

void LoadWorkstatData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    loadOne(data, selector, expression, "Workstat", kInventoryTitle, kProcessing, false,
            QStringLiteral("WORKSTAT"), 0,
            [](c4::DATA4* t, GraphDataSet& d) { d.PrimaryRecords.emplace_back(workstation(t, false)); });
}

// Replaces only the item list and leaves PrimaryRecords as they are; items loaded here carry no
// department, location or network, since only type and price are read.
void LoadItemData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    LoadSession session(selector, kInventoryTitle, {});
    Walk walk(session);
    c4::DATA4* table = walk.open("Item");
    if (!table)
        return;
    // Cleared rather than assigned afresh, so the list keeps its capacity from an earlier load.
    data.ItemRecords.clear();
    markNothingLoaded(data);
    const long count = c4::d4recCountDo(table);
    session.setMax(count);
    data.ItemRecords.reserve(std::size_t(std::max(count, 0L)));
    int rc = 0;
    if (!walk.start(table, expression, &rc))
        return;
    for (; rc == c4::r4success; rc = walk.next(table)) {
        session.step();
        ItemGraphRecord r;
        r.TYPE = graphText(field(table, "type"), 30);
        r.PUR_PRI = graphAmount(field(table, "Pur_Pri"));
        data.ItemRecords.push_back(std::move(r));
    }
    if (walk.broken(rc, "Item"))
        return;
    data.LoadedDataSet = QStringLiteral("ITEM");
    data.LoadedModule = 0;
}

// Both tables and the WS_Num tag are checked before anything is emptied, so a missing one leaves
// lists and markers whole. The expression goes to the items only; the workstations are walked in
// full from their top.
void LoadInventoryData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    LoadSession session(selector, kInventoryTitle, kProcessing);
    Walk walk(session);
    c4::DATA4* workstat = walk.open("Workstat");
    if (!workstat)
        return;
    c4::DATA4* items = walk.open("Item");
    if (!items)
        return;
    c4::TAG4* wsTag = c4::d4tag(items, "WS_Num");
    if (!wsTag) {
        session.fail(QStringLiteral("Cannot open Item: its index tag WS_NUM is missing"));
        return;
    }
    // With this tag selected, d4seek below finds items by workstation number.
    c4::d4tagSelect(items, wsTag);
    data.PrimaryRecords = {};
    data.ItemRecords = {};
    data.WorkOrders.clear();
    markNothingLoaded(data);
    const long count = c4::d4recCountDo(workstat);
    session.setMax(count);
    data.PrimaryRecords.reserve(std::size_t(std::max(count, 0L)));
    data.ItemRecords.reserve(std::size_t(std::max(c4::d4recCountDo(items), 0L)));
    int itemRc = 0;
    if (!walk.start(items, expression, &itemRc))
        return;
    c4::FIELD4* itemWs = c4::d4field(items, "ws_num");
    int rc = c4::d4top(workstat);
    for (; rc == c4::r4success; rc = c4::d4skip(workstat, 1)) {
        session.step();
        // Every workstation is kept, whether or not it has items.
        data.PrimaryRecords.emplace_back(workstation(workstat, true));
        const long wsNum = c4::f4int(c4::d4field(workstat, "ws_num"));
        // The items go back to their top before each seek, through the relation when a filter was
        // given; a failure here ends the load.
        if (walk.broken(walk.top(items), "Item"))
            return;
        // The seek key is the number as decimal text: 42 gives "42".
        const int found = c4::d4seek(items, std::to_string(wsNum));
        if (found != c4::r4success) {
            // Only r4error stops the load; any other result means no item is found for this
            // workstation, and the walk moves on to the next one.
            if (found == c4::r4error && walk.broken(found, "Item"))
                return;
            continue;
        }
        // Read once per workstation and copied onto each of its items.
        const std::string dept = graphText(field(workstat, "dept_num"), 8);
        const std::string location = graphText(field(workstat, "location"), 15);
        const std::string network = graphText(field(workstat, "network"), 15);
        int irc = c4::r4success;
        // Stops at the first item whose ws_num differs from this workstation's, or when stepping
        // fails or reaches the end.
        for (; irc == c4::r4success && c4::f4int(itemWs) == wsNum; irc = walk.next(items)) {
            ItemGraphRecord r{dept, location, network, graphText(field(items, "type"), 30),
                              graphAmount(field(items, "Pur_Pri"))};
            data.ItemRecords.push_back(std::move(r));
        }
        if (walk.broken(irc, "Item"))
            return;
    }
    if (walk.broken(rc, "Workstat"))
        return;
    data.LoadedDataSet = QStringLiteral("INVENTORY");
    data.LoadedModule = 0;
}

void LoadTasksData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    // The orders are tallied, not kept: PrimaryRecords stays empty, so the final false leaves it
    // unreserved, and the item list is emptied too.
    loadOne(
        data, selector, expression, "Tasks", QStringLiteral("Loading HelpDesk Data"), kProcessing, true,
        QStringLiteral("TASKS"), 2,
        [](c4::DATA4* t, GraphDataSet& d) {
            // The keys go in the order of WorkOrderTallies::Field: priority, respons, type.
            d.WorkOrders.add({graphText(field(t, "priority"), 30), graphText(field(t, "respons"), 30),
                              graphText(field(t, "type"), 30)},
                             graphDate(field(t, "Completed")), graphAmount(field(t, "charge")));
        },
        false);
}

void LoadPurchaseData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    loadOne(data, selector, expression, "Purchase", QStringLiteral("Loading Purchasing Data"), {}, true,
            QStringLiteral("PURCHASE"), 1, [](c4::DATA4* t, GraphDataSet& d) {
                d.PrimaryRecords.emplace_back(
                    PurchaseGraphRecord{graphDate(field(t, "PODate")), graphAmount(field(t, "Total"))});
            });
}

void LoadTraihistData(GraphDataSet& data, QWidget* selector, const QString& expression) {
    loadOne(data, selector, expression, "Traihist", QStringLiteral("Loading Training Data"), {}, true,
            QStringLiteral("TRAIHIST"), 3, [](c4::DATA4* t, GraphDataSet& d) {
                TrainingGraphRecord r;
                r.DATE = graphDate(field(t, "Date"));
                r.NAME = graphText(field(t, "name"), 50);
                r.DEPT_NUM = graphText(field(t, "dept_num"), 8);
                r.INSTRUCTOR = graphText(field(t, "instructor"), 25);
                r.COST = graphAmount(field(t, "cost"));
                d.PrimaryRecords.emplace_back(std::move(r));
            });
}

}  // namespace reports
