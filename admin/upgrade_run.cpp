#include "admin/upgrade_run.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "admin/pack_reindex.h"
#include "admin/upgrade_staging.h"
#include "core/data_dictionary.h"
#include "core/fts_wrapper.h"
#include "core/password.h"
#include "core/windows1252.h"
#include "platform/report/report_definition.h"
#include "platform/xbase/bulk.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace admin {

namespace fs = std::filesystem;

namespace {

// The tables carried over as they are, in this order.
const char* const kCopyList[] = {
    "CONFIG.DBF",  "USERFLDS.DBF", "AUDIT.DBF",    "AUDITCFG.DBF", "COURSE.DBF",  "LOCATION.DBF",
    "NETWORK.DBF", "POITEM.DBF",   "PRIORITY.DBF", "PRODTYPE.DBF", "PRODUCT.DBF", "SOLUTION.DBF",
    "STAF.DBF",    "DEPT.DBF",     "TASKTYPE.DBF", "ITEM.DBF",     "VENDOR.DBF",  "WORKSTAT.DBF",
    "LIBRARY.DBF", "TRAIHIST.DBF", "PROGRAM.DBF",  "EXCLUDE.DBF",  "HISTORY.DBF"};

// Every table the upgrade may change besides those.
const char* const kOtherTables[] = {"TASKS.DBF",  "Last.Dbf",     "LASTPO.DBF",
                                    "LASTWS.DBF", "PURCHASE.DBF", "Reports.dbf"};

const char* const kRights[] = {"INVENTORY", "AUDITING", "PURCHASING", "HELPDESK",
                               "TRAINING",  "LIBRARY",  "REPORTING",  "ADMINISTRA"};

// Tables that held the unassigned equipment under the old number.
const char* const kWorkstationTables[] = {"ITEM.DBF", "WORKSTAT.DBF", "TRAIHIST.DBF", "TASKS.DBF",
                                          "AUDIT.DBF"};

constexpr int kOldUnassignedWsNum = 9999;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

QString text(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

// The name a user knows the table by: "CONFIG.DBF", whatever the spelling on disk.
QString tableName(const std::string& name) {
    return text(upper(name));
}

// A report name from the old catalogue becomes a file name: only a plain name is accepted, so that
// no row of a table can make the upgrade read or write outside the two directories.
bool plainReportName(const std::string& name) {
    if (name.empty() || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return c >= 0x20 && c != 0x7F && c != '/' && c != '\\' && c != ':';
    });
}

// Engine settings the upgrade needs, restored afterwards: Deleted on, so that records marked deleted
// in old or new tables take part in nothing, and no index files opened, so that an old table's index
// (which the new engine may not read, and which the upgrade must not touch) is left alone.
class EngineScope {
public:
    EngineScope() : settings_(xbase::settings()), factory_(xbase::structuralIndexFactory()) {
        xbase::setDeleted(true);
        xbase::registerStructuralIndexFactory({});
    }
    ~EngineScope() {
        xbase::registerStructuralIndexFactory(factory_);
        xbase::setSettings(settings_);
    }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    xbase::Settings settings_;
    xbase::IndexSetFactory factory_;
};

class Upgrader {
public:
    Upgrader(fs::path data, fs::path old, const UpgradeCallbacks& callbacks, UpgradeReport& report)
        : data_(std::move(data)), old_(std::move(old)), cb_(callbacks), report_(report) {
        control_.progress = [this](int percent) {
            gauge(percent);
            processEvents();
        };
    }

    void run() {
        // What an interrupted upgrade left is finished (or thrown away) before anything is looked at;
        // one that is still running elsewhere is left to finish.
        if (finishInterruptedUpgrade(data_) == UpgradeLeftover::Running) {
            report_.stopped = QStringLiteral(
                "Another upgrade of this data directory is running. The upgrade was stopped; nothing was "
                "changed.");
            return;
        }
        if (!holdTables())
            return;
        staging_ = std::make_unique<UpgradeStaging>(data_);
        copyReportFiles({"CUSTOMWO.RPT", "CUSTOMPO.RPT"});
        copyTables();           // step 1
        captionDefaults();      // step 2
        accessLevels();         // step 3
        programKeys();          // step 4
        workOrders();           // step 5
        itemComments();         // step 6
        workstations();         // step 7
        reportCatalogue();      // step 8
        purchasing();           // step 9
        unassignedEquipment();  // step 10
        finishTables();
        if (tasksConverted_)
            workOrderIndex();
        if (!keepReplacedFiles())
            return;
        try {
            staging_->commit();
        } catch (const std::exception& e) {
            report_.stopped = QStringLiteral(
                                  "The upgraded files could not all be put in place (%1). "
                                  "Run the upgrade again to finish it.")
                                  .arg(text(e.what()));
            return;
        }
        report_.committed = true;
    }

private:
    struct Staged {
        std::string name;  // as the upgrade spells it: "TASKS.DBF"
        std::unique_ptr<xbase::Table> table;
    };

    // --- the data directory's tables ---

    // Opens every table the upgrade may change exclusively and keeps them so until the new files are in
    // place: nobody can change what is being converted, nor open a table while it is replaced.
    bool holdTables() {
        std::vector<std::string> names(std::begin(kCopyList), std::end(kCopyList));
        names.insert(names.end(), std::begin(kOtherTables), std::end(kOtherTables));
        for (const std::string& name : names) {
            if (!xbase::fileExists((data_ / name).string()))
                continue;  // missing tables are named when a step needs them
            try {
                holds_.push_back(xbase::Table::open((data_ / name).string(), {.exclusive = true}));
            } catch (const xbase::LockError&) {
                report_.inUse << tableName(name);
                if (cb_.inUse)
                    cb_.inUse(tableName(name));
            } catch (const std::exception& e) {
                report_.stopped = QStringLiteral(
                                      "%1 cannot be read (%2). The upgrade was stopped; "
                                      "nothing was changed.")
                                      .arg(tableName(name), text(e.what()));
                return false;
            }
        }
        if (!report_.inUse.isEmpty()) {
            report_.stopped = QStringLiteral(
                "The upgrade needs every Velkor table to itself. "
                "Nothing was changed; try again when nobody uses the system.");
            return false;
        }
        return true;
    }

    // The scratch copy of a table of the data directory, opened exclusively; nullptr when there is none
    // (the problem is reported once).
    xbase::Table* table(const std::string& name) {
        const std::string key = upper(name);
        if (auto it = staged_.find(key); it != staged_.end())
            return it->second.table.get();
        if (!xbase::fileExists((data_ / name).string())) {
            problem(name, QStringLiteral("not found in the data directory"));
            return nullptr;
        }
        const fs::path current = xbase::resolvePath((data_ / name).string());
        const fs::path scratch = staging_->stage(current.filename().string(), true);
        const fs::path memo = xbase::companionFile(current, "FPT");
        if (fs::exists(memo))
            staging_->stage(memo.filename().string(), true);
        try {
            staged_[key] = Staged{name, xbase::Table::open(scratch.string(), {.exclusive = true})};
        } catch (const std::exception& e) {
            problem(name, text(e.what()));
            dropTable(name);
            return nullptr;
        }
        return staged_[key].table.get();
    }

    // Back to the data directory's contents: the next use copies the table again.
    void restore(const std::string& name) { dropTable(name); }

    void dropTable(const std::string& name) {
        const std::string key = upper(name);
        if (auto it = staged_.find(key); it != staged_.end()) {
            try {
                if (it->second.table)
                    it->second.table->close();
            } catch (const std::exception&) {
                // The scratch copy is thrown away below all the same.
            }
            staged_.erase(it);
        }
        const fs::path current = xbase::resolvePath((data_ / name).string());
        for (const char* ext : {"FPT", "CDX"})
            staging_->drop(xbase::companionFile(current, ext).filename().string());
        staging_->drop(current.filename().string());
    }

    // Writes each scratch table's index from the dictionary's tags and closes it.
    void finishTables() {
        for (auto it = staged_.begin(); it != staged_.end();) {
            Staged& s = it->second;
            ++it;
            const xbase::TableSpec* spec = core::findTable(s.name);
            try {
                if (spec && !spec->tags.empty()) {
                    show(QStringLiteral("Indexing %1...").arg(tableName(s.name)));
                    gaugeRange(100);
                    xbase::CdxIndexSet::createIndex(*s.table, spec->tags, control_);
                    const fs::path built = s.table->indexPath();
                    s.table->close();
                    const fs::path current = xbase::resolvePath((data_ / s.name).string());
                    const fs::path target =
                        staging_->stage(xbase::companionFile(current, "CDX").filename().string(), false);
                    if (built != target)
                        fs::rename(built, target);
                } else {
                    s.table->close();
                }
            } catch (const std::exception& e) {
                problem(s.name, text(e.what()));
                dropTable(s.name);
            }
        }
        show(QString());
    }

    // The full-text index numbers its entries by record, so it is rebuilt beside the new work orders
    // and replaces tasks.ia with them.
    void workOrderIndex() {
        if (!staging_->isStaged("TASKS.DBF"))
            return;
        core::TFts fts;
        FullTextCallbacks callbacks;
        callbacks.show = [this](const QString& s) { show(s); };
        callbacks.begin = [this](int records) { gaugeRange(records); };
        int done = 0;
        callbacks.record = [this, &done] {
            gauge(++done);
            processEvents();
        };
        QString why;
        if (rebuildTaskIndex(staging_->directory(), fts, callbacks, &why) != FullTextResult::Done) {
            problem("tasks.ia", why + QStringLiteral(" (rebuilt by the reindex that follows)"));
            return;
        }
        fs::path target = xbase::resolvePath((data_ / "tasks.ia").string());
        if (!fs::exists(target))
            target = data_ / kNewTaskIndexName;
        const fs::path built = staging_->directory() / kNewTaskIndexName;
        const fs::path staged = staging_->stage(target.filename().string(), false);
        if (built != staged)
            fs::rename(built, staged);
        show(QString());
    }

    // Copies every file the commit will replace into a dated folder of the data directory, so that
    // nothing of the current installation is lost for good. When that fails, nothing is put in place.
    bool keepReplacedFiles() {
        const std::vector<std::string> files = staging_->replacedFiles();
        if (files.empty())
            return true;
        const QString name = QStringLiteral("upgrade-backup-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        fs::path folder = data_ / name.toStdString();
        for (int n = 2; fs::exists(folder); ++n)
            folder = data_ / (name + QStringLiteral("-%1").arg(n)).toStdString();
        try {
            fs::create_directory(folder);
            for (const std::string& file : files)
                fs::copy_file(data_ / file, folder / file);
        } catch (const std::exception& e) {
            report_.stopped = QStringLiteral(
                                  "The current files could not be kept in %1 (%2). The upgrade was stopped; "
                                  "nothing was changed.")
                                  .arg(text(folder.string()), text(e.what()));
            return false;
        }
        report_.backupFolder = text(folder.string());
        return true;
    }

    // --- the previous version's files ---

    bool oldHas(const std::string& name) const { return xbase::fileExists((old_ / name).string()); }
    std::string oldPath(const std::string& name) const {
        return xbase::resolvePath((old_ / name).string()).string();
    }

    // Replaces the contents of a table with the old table's live records, fields matched by name.
    // Anything that goes wrong leaves the table as it was.
    bool replaceContents(const std::string& name, const std::vector<std::string>& oldNames) {
        xbase::Table* t = table(name);
        if (!t)
            return false;
        try {
            xbase::zap(*t, control_);
            uint32_t unconvertible = 0;
            for (const std::string& oldName : oldNames)
                unconvertible += xbase::appendFrom(*t, oldPath(oldName), {}, control_).unconvertible;
            report_.unconvertible += unconvertible;
            return true;
        } catch (const std::exception& e) {
            problem(name, text(e.what()));
            restore(name);
            return false;
        }
    }

    // Joins an old record's comment lines into the memo of the new record appended from it: the k-th
    // live old record went to record base + k. Fields the old table lacks count as empty lines.
    void convertComments(const std::string& oldName, const std::string& name, uint32_t base,
                         const std::vector<std::string>& lines, const char* memoField,
                         const QString& caption) {
        xbase::Table* t = table(name);
        if (!t)
            return;
        try {
            auto old = xbase::Table::open(oldPath(oldName), {.readOnly = true});
            std::vector<int> fields;
            for (const std::string& line : lines)
                fields.push_back(old->fieldIndex(line));
            if (std::all_of(fields.begin(), fields.end(), [](int f) { return f < 0; }))
                return;  // a layout without comment lines: nothing to join
            const int memo = t->requireField(memoField);
            if (!caption.isEmpty())
                show(caption);
            gaugeRange(int(old->visibleCount()));
            uint32_t target = base;
            int done = 0;
            for (old->top(); !old->eof(); old->skip()) {
                if (++target > t->physicalCount())
                    break;  // the new table ends
                std::string joined;
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (i)
                        joined += "  ";
                    if (fields[i] >= 0)
                        joined += old->getString(fields[i]);
                }
                // Empty lines leave whatever text the record brought along.
                if (!trimmed(joined).empty()) {
                    t->goTo(target);
                    t->putMemo(memo, joined.substr(0, joined.find_last_not_of(' ') + 1));
                    t->flush();
                }
                gauge(++done);
                processEvents();
            }
        } catch (const std::exception& e) {
            problem(oldName, QStringLiteral("comments not converted: ") + text(e.what()));
        }
    }

    // --- the steps ---

    void copyReportFiles(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            copyReportFile(name, false);
    }

    // Copies an old report over the current one. True when a report of that name is in the data
    // directory afterwards (the old one copied, or the current one kept); a catalogued report that
    // will not be there loses its catalogue row, and the problem says so.
    bool copyReportFile(const std::string& name, bool catalogued) {
        const bool current = xbase::fileExists((data_ / name).string());
        const QString rowLeftOut = catalogued && !current ? QStringLiteral("; its catalogue row was left out")
                                                          : QString();
        if (!oldHas(name)) {
            // A report the old installation did not have: the current one, if any, stays.
            if (!rowLeftOut.isEmpty())
                problem(name, QStringLiteral("the old installation has no such report file") + rowLeftOut);
            return current;
        }
        const std::string target = xbase::resolvePath((data_ / name).string()).filename().string();
        // A report the engine cannot load would replace one that works: the current file stays.
        try {
            report::readReportDefinition(QString::fromStdString(oldPath(name)));
        } catch (const std::exception& e) {
            problem(name, QStringLiteral("%1 cannot be loaded by the report engine (%2); ")
                                  .arg(text(oldPath(name)), text(e.what())) +
                              (current ? QStringLiteral("the current report was kept")
                                       : QStringLiteral("it was not copied") + rowLeftOut));
            return current;
        }
        try {
            fs::copy_file(oldPath(name), staging_->stage(target, false), fs::copy_options::overwrite_existing);
            return true;
        } catch (const std::exception& e) {
            staging_->drop(target);
            if (!rowLeftOut.isEmpty())
                problem(name, QStringLiteral("could not be copied (%1)").arg(text(e.what())) + rowLeftOut);
            return current;
        }
    }

    void copyTables() {
        for (const char* name : kCopyList) {
            if (!oldHas(name))
                continue;  // the table keeps its current contents
            show(QStringLiteral("Upgrading %1...").arg(QString::fromLatin1(name)));
            if (!replaceContents(name, {name}))
                continue;
            copied_.insert(name);
            if (std::string(name) == "CONFIG.DBF") {
                xbase::Table* t = table(name);
                try {
                    t->top();
                    if (!t->eof()) {
                        t->putLogical(t->requireField("NEWLOGIN"), true);
                        t->flush();
                    }
                } catch (const std::exception& e) {
                    problem(name, text(e.what()));
                }
            }
        }
        show(QString());
    }

    void captionDefaults() {
        xbase::Table* t = table("USERFLDS.DBF");
        if (!t)
            return;
        std::vector<std::pair<std::string, std::string>> defaults = {{"WORK5", "ID #5"}, {"WORK6", "ID #6"}};
        for (const char* field : {"WO_TEXT1", "WO_TEXT2", "WO_TEXT3", "WO_TEXT4", "WO_TEXT5", "WO_TEXT6",
                                  "WO_DATE1", "WO_DATE2", "WO_NUM1", "WO_INT1", "PO_TEXT1", "PO_TEXT2",
                                  "PO_TEXT3", "PO_TEXT4", "PO_DATE1", "PO_DATE2", "PO_NUM1", "PO_INT1"})
            defaults.emplace_back(field, "User Def.");
        guarded("USERFLDS.DBF", [&] {
            t->top();
            if (t->eof())
                return;
            for (const auto& [field, caption] : defaults) {
                const int f = t->fieldIndex(field);
                if (f >= 0 && trimmed(t->getString(f)).empty())
                    t->putString(f, caption);
            }
            t->flush();
        });
    }

    void accessLevels() {
        xbase::Table* t = table("STAF.DBF");
        if (!t)
            return;
        guarded("STAF.DBF", [&] {
            const int password = t->fieldIndex("PASSWORD");
            for (t->top(); !t->eof(); t->skip()) {
                for (const char* right : kRights) {
                    const int f = t->fieldIndex(right);
                    if (f >= 0 && t->getNumber(f) < 1)
                        t->putNumber(f, 1);
                }
                // The previous version kept passwords as they were typed; they are stored only in
                // their one-way form now, which the login compares in the same way.
                if (password >= 0) {
                    const QString stored = core::fromWindows1252(t->getString(password));
                    if (!stored.trimmed().isEmpty() && !core::isPasswordHash(stored))
                        t->putString(password, core::hashPassword(stored).toStdString());
                }
                t->flush();
            }
        });
    }

    void programKeys() {
        xbase::Table* t = table("PROGRAM.DBF");
        if (!t)
            return;
        show(QStringLiteral("Building Program Keys..."));
        guarded("PROGRAM.DBF", [&] {
            const int file = t->requireField("FILE");
            const int size = t->requireField("SIZE");
            const int key = t->requireField("KEY");
            gaugeRange(int(t->visibleCount()));
            int done = 0;
            for (t->top(); !t->eof(); t->skip()) {
                const std::string s = trimmed(t->getString(size));
                t->putString(key, trimmed(t->getString(file)) + (s.empty() ? std::string("0") : s));
                t->flush();
                gauge(++done);
                processEvents();
            }
        });
        show(QString());
    }

    void workOrders() {
        const bool history = oldHas("taskhist.dbf");
        const bool open = oldHas("tasks.dbf");
        const bool commentLines = !oldHas("reports.dbf");
        // Without either file there is nothing to carry over: the current work orders stay.
        if (history || open) {
            show(QStringLiteral("Upgrading TASKS.DBF..."));
            gaugeRange(100);
            if (replaceContents("TASKS.DBF", {})) {
                xbase::Table* t = table("TASKS.DBF");
                uint32_t historyEnd = 0;
                try {
                    uint32_t unconvertible = 0;
                    if (history) {
                        unconvertible +=
                            xbase::appendFrom(*t, oldPath("taskhist.dbf"), {}, control_).unconvertible;
                        historyEnd = t->physicalCount();
                    }
                    if (open)
                        unconvertible +=
                            xbase::appendFrom(*t, oldPath("tasks.dbf"), {}, control_).unconvertible;
                    report_.unconvertible += unconvertible;
                    tasksConverted_ = true;
                } catch (const std::exception& e) {
                    problem("TASKS.DBF", text(e.what()));
                    restore("TASKS.DBF");
                }
                if (tasksConverted_ && commentLines) {
                    const std::vector<std::string> lines = {"L1", "L2", "L3", "L4"};
                    if (history)
                        convertComments("taskhist.dbf", "TASKS.DBF", 0, lines, "DESCRIPT",
                                        QStringLiteral("Converting TASKHIST Comments..."));
                    // The open orders follow the closed ones.
                    if (open)
                        convertComments("tasks.dbf", "TASKS.DBF", historyEnd, lines, "DESCRIPT",
                                        QStringLiteral("Converting TASKS Comments..."));
                }
            }
            if (tasksConverted_) {
                xbase::Table* t = table("TASKS.DBF");
                show(QStringLiteral("Packing TASKS.DBF..."));
                guarded("TASKS.DBF", [&] { xbase::pack(*t, control_); });
                show(QString());
                if (!oldHas("last.dbf")) {
                    show(QStringLiteral("Assigning Work Order Numbers..."));
                    guarded("TASKS.DBF", [&] { lastWorkOrder_ = numberWorkOrders(*t); });
                    numbered_ = true;
                }
            }
        }
        if (oldHas("last.dbf"))
            replaceContents("Last.Dbf", {"last.dbf"});
        else if (numbered_)
            setOneRecord("Last.Dbf", "LAST", lastWorkOrder_);
        if (oldHas("lastpo.dbf"))
            replaceContents("LASTPO.DBF", {"lastpo.dbf"});
    }

    // Numbers the orders without a number, in record order, with the numbers no order has yet; returns
    // the highest number any order holds afterwards.
    static uint32_t numberWorkOrders(xbase::Table& t) {
        const int f = t.requireField("WO_NUM");
        std::set<uint32_t> used;
        uint32_t highest = 0;
        for (t.top(); !t.eof(); t.skip()) {
            if (!t.isBlank(f)) {
                const auto n = uint32_t(std::max(0.0, t.getNumber(f)));
                used.insert(n);
                highest = std::max(highest, n);
            }
        }
        uint32_t n = 0;
        for (t.top(); !t.eof(); t.skip()) {
            if (!t.isBlank(f))
                continue;
            do
                ++n;
            while (used.count(n));
            t.putNumber(f, n);
            t.flush();
            highest = std::max(highest, n);
        }
        return highest;
    }

    void setOneRecord(const std::string& name, const char* field, uint32_t value) {
        xbase::Table* t = table(name);
        if (!t)
            return;
        guarded(name, [&] {
            t->top();
            if (t->eof())
                t->appendBlank();
            t->putNumber(t->requireField(field), value);
            t->flush();
        });
    }

    void itemComments() {
        if (oldHas("reports.dbf") || !copied_.count("ITEM.DBF"))
            return;
        convertComments("item.dbf", "ITEM.DBF", 0, {"ITEMCOM1", "ITEMCOM2", "ITEMCOM3"}, "NOTE", {});
    }

    void workstations() {
        if (!oldHas("reports.dbf") && copied_.count("WORKSTAT.DBF"))
            convertComments("workstat.dbf", "WORKSTAT.DBF", 0, {"WORKCOM1", "WORKCOM2", "WORKCOM3"}, "NOTE",
                            {});
        if (oldHas("lastws.dbf")) {
            replaceContents("LASTWS.DBF", {"lastws.dbf"});
        } else if (xbase::Table* ws = table("WORKSTAT.DBF")) {
            setOneRecord("LASTWS.DBF", "LASTWS", ws->visibleCount());
        }
    }

    // The old catalogue's rows are added after the rows this version ships; a row whose report stem is
    // already listed stays as this version has it.
    void reportCatalogue() {
        if (!oldHas("reports.dbf") || oldHas("reports.fpt"))
            return;
        xbase::Table* t = table("Reports.dbf");
        if (!t)
            return;
        std::vector<std::pair<uint32_t, std::string>> custom;  // record, report stem
        try {
            const int report = t->requireField("REPORT");
            const int type = t->requireField("TYPE");
            std::set<std::string> listed;
            for (t->top(); !t->eof(); t->skip())
                listed.insert(upper(trimmed(t->getString(report))));
            const uint32_t shipped = t->physicalCount();
            const uint32_t unconvertible =
                xbase::appendFrom(*t, oldPath("reports.dbf"), {}, control_).unconvertible;
            bool skipped = false;
            for (uint32_t r = shipped + 1; r <= t->physicalCount(); ++r) {
                t->goTo(r);
                const std::string stem = trimmed(t->getString(report));
                if (!listed.insert(upper(stem)).second) {
                    t->remove();
                    skipped = true;
                } else if (upper(trimmed(t->getString(type))) == "C") {
                    custom.emplace_back(r, stem);
                }
            }
            // A custom report comes with its file; a row whose file is not there is not added.
            for (const auto& [r, stem] : custom) {
                bool present = false;
                if (!plainReportName(stem))
                    problem(stem, QStringLiteral("not a report file name; the report was not copied and its "
                                                 "catalogue row was left out"));
                else
                    present = copyReportFile(stem + ".RPT", true);
                if (!present) {
                    t->goTo(r);
                    t->remove();
                    skipped = true;
                }
            }
            t->flush();
            if (skipped)
                xbase::pack(*t, control_);
            report_.unconvertible += unconvertible;
        } catch (const std::exception& e) {
            problem("Reports.dbf", text(e.what()));
            restore("Reports.dbf");
            return;
        }
    }

    void purchasing() {
        std::string shipTo, billTo;
        if (xbase::Table* config = table("CONFIG.DBF")) {
            guarded("CONFIG.DBF", [&] {
                config->top();
                if (config->eof())
                    return;
                shipTo = addressText(*config, "SHIPTO");
                billTo = addressText(*config, "BILLTO");
            });
        }
        if (xbase::Table* lines = table("POITEM.DBF")) {
            guarded("POITEM.DBF", [&] {
                const int ponum = lines->requireField("PONUM");
                bool removed = false;
                for (lines->top(); !lines->eof(); lines->skip()) {
                    if (trimmed(lines->getString(ponum)).empty()) {
                        lines->remove();
                        removed = true;
                    }
                }
                if (removed)
                    xbase::pack(*lines, control_);
            });
        }
        const bool received = oldHas("Purchist.dbf");
        const bool open = oldHas("purchase.dbf");
        if (!received && !open)
            return;  // nothing to carry over: the current orders stay
        show(QStringLiteral("Upgrading PURCHASE.DBF..."));
        gaugeRange(100);
        std::vector<std::string> sources;
        if (received)
            sources.push_back("Purchist.dbf");
        if (open)
            sources.push_back("purchase.dbf");
        const bool converted = replaceContents("PURCHASE.DBF", sources);
        show(QString());
        if (!converted || oldHas("graph.exe"))
            return;
        xbase::Table* t = table("PURCHASE.DBF");
        guarded("PURCHASE.DBF", [&] {
            const int subtotal = t->requireField("SUBTOTAL");
            const int total = t->requireField("TOTAL");
            const int bill = t->requireField("BILLTO");
            const int ship = t->requireField("SHIPTO");
            for (t->top(); !t->eof(); t->skip()) {
                // Each change stands by itself: one that fails leaves the others.
                auto change = [&](auto&& write) {
                    try {
                        write();
                        t->flush();
                    } catch (const std::exception&) {
                        t->cancelChanges();
                    }
                };
                if (t->isBlank(subtotal) && !t->isBlank(total))
                    change([&] { t->putNumber(subtotal, t->getNumber(total)); });
                if (trimmed(t->getMemo(bill)).empty())
                    change([&] { t->putMemo(bill, billTo); });
                if (trimmed(t->getMemo(ship)).empty())
                    change([&] { t->putMemo(ship, shipTo); });
            }
        });
    }

    // The four address lines of the settings, one line each, as the purchase-order window fills a new
    // order's address.
    static std::string addressText(xbase::Table& config, const std::string& prefix) {
        std::string joined;
        for (int i = 1; i <= 4; ++i) {
            if (i > 1)
                joined += '\r';
            const int f = config.fieldIndex(prefix + std::to_string(i));
            if (f >= 0)
                joined += config.getString(f);
        }
        return joined;
    }

    void unassignedEquipment() {
        if (!oldHas("taskhist.dbf"))
            return;
        for (const char* name : kWorkstationTables) {
            xbase::Table* t = table(name);
            if (!t)
                continue;
            guarded(name, [&] {
                const int f = t->requireField("WS_NUM");
                for (t->top(); !t->eof(); t->skip()) {
                    if (!t->isBlank(f) && t->getNumber(f) == kOldUnassignedWsNum) {
                        t->putNumber(f, core::UNASSIGNED_WS_NUM);
                        t->flush();
                    }
                }
            });
        }
    }

    // --- helpers ---

    template <typename F>
    void guarded(const std::string& name, F&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            problem(name, text(e.what()));
        }
    }

    void problem(const std::string& name, const QString& why) {
        const QString line = tableName(name) + QStringLiteral(": ") + why;
        if (!report_.problems.contains(line))
            report_.problems << line;
    }

    void show(const QString& s) {
        if (cb_.show)
            cb_.show(s);
        processEvents();
    }
    void gaugeRange(int maximum) {
        if (cb_.gaugeRange)
            cb_.gaugeRange(std::max(maximum, 1));
    }
    void gauge(int position) {
        if (cb_.gauge)
            cb_.gauge(position);
    }
    void processEvents() {
        if (cb_.processEvents)
            cb_.processEvents();
    }

    fs::path data_;
    fs::path old_;
    const UpgradeCallbacks& cb_;
    UpgradeReport& report_;
    xbase::BulkControl control_;
    std::vector<std::unique_ptr<xbase::Table>> holds_;
    std::unique_ptr<UpgradeStaging> staging_;
    std::map<std::string, Staged> staged_;  // by upper-case name
    std::set<std::string> copied_;          // tables of the copy list carried over in this run
    bool tasksConverted_ = false;
    bool numbered_ = false;
    uint32_t lastWorkOrder_ = 0;
};

std::string withoutTrailingSeparators(std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
        s.pop_back();
    return s;
}

}  // namespace

QString checkOldDirectory(const fs::path& dataDirectory, const fs::path& chosen) {
    const std::string a =
        upper(withoutTrailingSeparators(xbase::normalizeSeparators(dataDirectory.string())));
    const std::string b = upper(withoutTrailingSeparators(xbase::normalizeSeparators(chosen.string())));
    std::error_code ec;
    if (a == b || fs::equivalent(dataDirectory, chosen, ec))
        return QStringLiteral("Upgrade directory may not be the current Velkor directory");
    if (!xbase::fileExists((chosen / "workstat.dbf").string()))
        return QStringLiteral("Old Velkor files not found");
    return {};
}

UpgradeReport upgradeDataDirectory(const fs::path& dataDirectory, const fs::path& oldDirectory,
                                   const UpgradeCallbacks& callbacks) {
    UpgradeReport report;
    EngineScope engine;
    try {
        Upgrader(dataDirectory, oldDirectory, callbacks, report).run();
    } catch (const std::exception& e) {
        // Whatever stopped the work before the commit: the scratch files are gone with the upgrader.
        report.committed = false;
        report.stopped =
            QStringLiteral("The upgrade was stopped (%1). Nothing was changed.").arg(text(e.what()));
    }
    return report;
}

}  // namespace admin
