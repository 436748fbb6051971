#include "inventory/inv_report.h"

#include <QDir>
#include <iterator>

#include "core/busy_cursor.h"
#include "core/format_float.h"
#include "inventory/dm_inv.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"

namespace inventory {

namespace {

void printWithDialog(const report::ListReport& report, QWidget* owner) {
    report::printListReportWithDialog(report, owner, QStringLiteral("Work-Station Configuration"));
}

InventoryReportSink& sink() {
    static InventoryReportSink current = printWithDialog;
    return current;
}

QString text(const data::TTable& table, const QString& field) {
    return table.fieldByName(field)->asString().trimmed();
}

QString money(double value) {
    return core::FormatFloat(QStringLiteral("0.00"), value);
}

// The header is set in a fixed-pitch font so that its two columns and the drive table line up.
QString padded(const QString& s, int width) {
    return s.leftJustified(width, QLatin1Char(' '));
}

struct Caption {
    const char* label;
    const char* field;
};

QStringList headerLines(const data::TTable& ws, int wsNum) {
    QStringList lines;
    lines << QStringLiteral("Workstation # %1   Name: %2   %3 %4")
                 .arg(wsNum)
                 .arg(text(ws, QStringLiteral("NAME")), text(ws, QStringLiteral("DEPT_NUM")),
                      text(ws, QStringLiteral("DEPT")))
                 .trimmed();
    lines << QString();
    static const Caption left[] = {{"CPU", "CPU"},
                                   {"CPU Speed", "CPU_SPEED"},
                                   {"Math Co", "FPU"},
                                   {"Mouse Type", "MOUSE"},
                                   {"Mouse Version", "MOUSE_VER"},
                                   {"Keyboard", "KEYBOARD"},
                                   {"Video", "VIDEO"},
                                   {"ROM BIOS", "BIOS_DATE"},
                                   {"DOS Memory", "DOS_MEM"},
                                   {"Free Memory", "FRE_MEM"},
                                   {"Ext. Memory", "EXT_MEM"},
                                   {"Exp. Memory", "EXP_MEM"}};
    static const Caption right[] = {{"DOS Version", "DOS_VER"},    {"Bus", "BUS"},
                                    {"Drive Type", "DRIVE_TYPE"},  {"Parallel Ports", "PAR_PORTS"},
                                    {"Serial Ports", "SER_PORTS"}, {"Game Ports", "GAM_PORTS"}};
    const size_t rightCount = std::size(right);
    for (size_t i = 0; i < std::size(left); ++i) {
        QString line = padded(QString::fromLatin1(left[i].label), 15) +
                       padded(text(ws, QString::fromLatin1(left[i].field)), 26);
        if (i < rightCount)
            line += padded(QString::fromLatin1(right[i].label), 16) +
                    text(ws, QString::fromLatin1(right[i].field));
        lines << line.trimmed();
    }
    lines << QString();
    lines << padded(QStringLiteral("Drive"), 7) + QStringLiteral("Size (MB)").rightJustified(12) +
                 QStringLiteral("Free (MB)").rightJustified(12);
    for (const char* drive : {"A", "B"})
        lines << (padded(QString::fromLatin1(drive), 7) +
                  text(ws, QStringLiteral("DRIVE_") + QLatin1String(drive)))
                     .trimmed();
    for (const char* drive : {"C", "D", "E"}) {
        const double size = ws.fieldByName(QStringLiteral("DRIVE_") + QLatin1String(drive))->asFloat();
        const double free = ws.fieldByName(QStringLiteral("FREE_") + QLatin1String(drive))->asFloat();
        lines << padded(QString::fromLatin1(drive), 7) + money(size).rightJustified(12) +
                     money(free).rightJustified(12);
    }
    return lines;
}

data::TTable* readOnlyTable(data::TTable& table, const QString& directory, const char* name) {
    table.setDatabaseName(directory);
    table.setTableName(QString::fromLatin1(name));
    table.setIndexName(QStringLiteral("WS_NUM"));
    table.setReadOnly(true);
    table.open();
    return &table;
}

// The current directory as it was, whatever printing does to it.
class CurrentDirectoryKept {
public:
    CurrentDirectoryKept() : path_(QDir::currentPath()) {}
    ~CurrentDirectoryKept() { QDir::setCurrent(path_); }
    CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
    CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;

private:
    QString path_;
};

}  // namespace

InventoryReportSink setInventoryReportSink(InventoryReportSink replacement) {
    InventoryReportSink previous = sink();
    sink() = replacement ? std::move(replacement) : InventoryReportSink(printWithDialog);
    return previous;
}

std::optional<report::ListReport> buildInventoryReport(const QString& dataDirectory, int wsNum) {
    data::TTable workStat;
    readOnlyTable(workStat, dataDirectory, "WORKSTAT.DBF");
    if (!workStat.findKey({wsNum}))
        return std::nullopt;

    report::ListReport r;
    r.title = QStringLiteral("Work-Station Configuration");
    r.font = report::FontSpec{QStringLiteral("DejaVu Sans Mono"), 8};
    r.headerLines = headerLines(workStat, wsNum);
    // The detail band has no column headings of its own: each line carries its "SN:" caption.
    r.columns = {{QString(), 0, report::Align::Left},
                 {QString(), 210, report::Align::Left},
                 {QString(), 70, report::Align::Right}};

    data::TTable items;
    readOnlyTable(items, dataDirectory, "ITEM.DBF");
    items.setRange({wsNum}, {wsNum});
    double total = 0;
    for (items.first(); !items.eof(); items.next()) {
        const double price = items.fieldByName(QStringLiteral("PUR_PRI"))->asFloat();
        total += price;
        r.rows.push_back({text(items, QStringLiteral("PRODUCT")),
                          QStringLiteral("SN: ") + text(items, QStringLiteral("SER_NUM")), money(price)});
    }
    r.summaryLines << QStringLiteral("Total Workstation Cost: ") + money(total);
    return r;
}

void printWorkStationReport(QWidget* owner, int wsNum) {
    CurrentDirectoryKept directoryKept;
    BusyCursor busy;
    const QString directory = dmInv ? dmInv->dataDirectory() : QStringLiteral(".\\");
    std::optional<report::ListReport> built;
    try {
        built = buildInventoryReport(directory, wsNum);
    } catch (const std::exception& e) {
        busy.restore();
        ui::showError(QString::fromLocal8Bit(e.what()), {}, owner);
        return;
    }
    busy.restore();
    if (built)
        sink()(*built, owner);
}

}  // namespace inventory
