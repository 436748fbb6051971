/*
 * Supplies the report tests with fixed shapes for the work-order, purchase-order and order-line
 * tables, sample records for them, and helpers around output. The xbase table specs are turned
 * into report `FieldInfo` lists and registered empty in a `MemoryRowSource`, which
 * `addSampleRecords` then fills by file name. PDF checks run the external `pdftotext` and
 * `pdfinfo` tools. Preview checks poll a `PreviewWindow` through `QTest::qWaitFor`. Page checks
 * render each draw item to a comparable line of text. `editedReport` patches a report file's text,
 * writes it out as EDITED.RPT and reads it back through the real parser.
 */
#include "tests/report/report_fixtures.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using report::FieldInfo;
using xbase::FieldSpec;

namespace fixtures {

// Each field is name, dBase type letter, width and, for numbers, decimals; for example RATE is 'N'
// 10 wide with 2 decimals.
xbase::TableSpec tasksSpec() {
    return {"TASKS.DBF",
            {{"COMPLETED", 'D', 8}, {"WO_NUM", 'N', 8},    {"REQDATE", 'D', 8},  {"REQTIME", 'C', 6},
             {"TASK", 'C', 50},     {"REQUEST", 'C', 30},  {"RESPONS", 'C', 30}, {"TYPE", 'C', 30},
             {"PRIORITY", 'C', 30}, {"DUEDATE", 'D', 8},   {"RATE", 'N', 10, 2}, {"CHARGE", 'N', 10, 2},
             {"WS_NUM", 'N', 8},    {"DEPT_NUM", 'C', 8},  {"DEPT", 'C', 30},    {"PHONE", 'C', 30},
             {"PHONE_EXT", 'C', 8}, {"LOCATION", 'C', 30}, {"DESCRIPT", 'M', 4}, {"NOTE", 'M', 4},
             {"CLSDBY", 'C', 15},   {"HOURS", 'N', 10, 3}},
            {}};
}

xbase::TableSpec purchaseSpec() {
    return {"PURCHASE.DBF",
            {{"RECEIVED", 'D', 8},  {"PONUM", 'C', 15},        {"PODATE", 'D', 8},       {"REQUIRED", 'D', 8},
             {"VENDOR", 'C', 30},   {"TOTAL", 'N', 12, 2},     {"RESPONS", 'C', 30},     {"COMMENT", 'C', 60},
             {"TERMS", 'C', 30},    {"SHIPPING", 'C', 30},     {"SUBTOTAL", 'N', 12, 2}, {"CONTACT", 'C', 30},
             {"ADDRESS1", 'C', 30}, {"ADDRESS2", 'C', 30},     {"ADDRESS3", 'C', 30},    {"PHONE", 'C', 15},
             {"FAX", 'C', 15},      {"PO_TAXRATE", 'N', 7, 3}, {"SHIPRATE", 'N', 10, 2}, {"NOTE", 'M', 4},
             {"SHIPTO", 'M', 4},    {"BILLTO", 'M', 4}},
            {}};
}

xbase::TableSpec poItemSpec() {
    return {"POITEM.DBF",
            {{"PONUM", 'C', 15},
             {"PRODUCT", 'C', 55},
             {"PART_NUM", 'C', 20},
             {"QTY", 'N', 4},
             {"PRICE", 'N', 10, 2},
             {"RECD", 'N', 4},
             {"MANUFACT", 'C', 55},
             {"TYPE", 'C', 30},
             {"CREATED", 'N', 4}},
            {}};
}

// Keeps the spec's field order, so a field's index in the result is its index in the table.
std::vector<FieldInfo> fieldsOf(const xbase::TableSpec& spec) {
    std::vector<FieldInfo> out;
    for (const FieldSpec& f : spec.fields)
        out.push_back({QString::fromStdString(f.name), f.type, f.width, f.decimals});
    return out;
}

// Each table is registered under its file name, such as "TASKS.DBF", with no records.
void addTables(report::MemoryRowSource& source) {
    for (const auto& spec : {tasksSpec(), purchaseSpec(), poItemSpec()})
        source.addTable(QString::fromStdString(spec.fileName), fieldsOf(spec));
}

void addSampleRecords(report::MemoryRowSource& s) {
    // The order number doubles as the day of the request date and ends the phone number, so task
    // 11 gets phone "555-0111". Every task shares the same hours, charge, time and priority.
    const auto task = [&](int num, const QString& requestor, const QString& summary, bool deleted = false) {
        s.addRecord("TASKS.DBF",
                    {{"WO_NUM", num},
                     {"REQUEST", requestor},
                     {"TASK", summary},
                     {"REQDATE", QDate(1997, 3, num)},
                     {"REQTIME", "9:15a"},
                     {"RESPONS", "Tech " + requestor},
                     {"PRIORITY", "High"},
                     {"PHONE", "555-01" + QString::number(num)},
                     {"PHONE_EXT", "42"},
                     {"DESCRIPT", "Description of order " + QString::number(num)},
                     {"NOTE", "Resolution of order " + QString::number(num)},
                     {"HOURS", 1.5},
                     {"CHARGE", 60}},
                    deleted);
    };
    task(11, "Alice Anders", "Monitor flickers");
    task(12, "Bob Brenner", "Printer jams on tray 2");
    // Keeps the number 12 of a live order but is marked deleted, so a report that shows it, or
    // counts 12 twice, gives itself away.
    task(12, "Mallory Deleted", "A deleted copy", true);
    task(13, "Carol Cruz", "Cannot log in");

    // The amounts agree: a subtotal of 100 plus 8.25% tax (8.25) plus 5 shipping is the total
    // 113.25. The memo addresses use CRLF between lines.
    s.addRecord("PURCHASE.DBF", {{"PONUM", "PO-7"},
                                 {"PODATE", QDate(1997, 4, 2)},
                                 {"VENDOR", "Acme Supply"},
                                 {"ADDRESS1", "1 Industrial Way"},
                                 {"ADDRESS2", "Springfield"},
                                 {"SUBTOTAL", 100.0},
                                 {"PO_TAXRATE", 8.25},
                                 {"SHIPRATE", 5.0},
                                 {"TOTAL", 113.25},
                                 {"TERMS", "Net 30"},
                                 {"SHIPTO", "IT Department\r\nReceiving Dock B"},
                                 {"BILLTO", "Accounts Payable\r\nPO Box 77"},
                                 {"NOTE", "Deliver before noon"}});
    // "PO-70" starts with "PO-7", so a link that matched by prefix would wrongly join its line to
    // PO-7.
    s.addRecord("PURCHASE.DBF", {{"PONUM", "PO-70"}, {"VENDOR", "Zenith Parts"}, {"TOTAL", 7.5}});
    // PO-8 is given no order lines, for a master row with nothing linked.
    s.addRecord("PURCHASE.DBF", {{"PONUM", "PO-8"}, {"VENDOR", "Empty Orders Inc"}});
    s.addRecord("POITEM.DBF",
                {{"PONUM", "PO-7"}, {"PRODUCT", "Toner cartridge"}, {"QTY", 3}, {"PRICE", 19.999}});
    // Differs from "PO-7" only in letter case.
    s.addRecord("POITEM.DBF", {{"PONUM", "po-7"}, {"PRODUCT", "Network cable"}, {"QTY", 4}, {"PRICE", 10}});
    s.addRecord("POITEM.DBF", {{"PONUM", "PO-70"}, {"PRODUCT", "Zip drive"}, {"QTY", 1}, {"PRICE", 7.5}});
    // A deleted line of PO-7 with no price.
    s.addRecord("POITEM.DBF", {{"PONUM", "PO-7"}, {"PRODUCT", "Deleted line"}, {"QTY", 1}}, true);
}

QString numberedText(int lines) {
    QStringList out;
    for (int i = 1; i <= lines; ++i)
        out << QStringLiteral("Line %1 of the description").arg(i, 4, 10, QLatin1Char('0'));
    return out.join(QStringLiteral("\r\n"));
}

QString pdfText(const QString& path, int page) {
    QProcess p;
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // `-layout` keeps the columns in place, and `-f`/`-l` with the same number limit the output to
    // that one page. `-` sends the text to standard output, which is read after up to 30 seconds;
    // on failure or timeout whatever was read, possibly nothing, is returned.
    p.start(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    // Takes the number from the "Pages:" line of `pdfinfo`.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    // When the line is absent, for example because the tool could not run, the result is -1, which
    // can never equal a real count.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool waitUntilShown(report::PreviewWindow& preview, int index, int milliseconds) {
    return QTest::qWaitFor(
        [&] {
            // Both the shown index and the current index must match, and neither layout nor image
            // drawing may still be running. `qWaitFor` keeps processing events between checks, so
            // the preview's queued work can finish.
            return preview.shownPageIndex() == index && preview.pageIndex() == index && !preview.layingOut() &&
                   !preview.drawingImage();
        },
        milliseconds);
}

bool waitForCount(report::PreviewWindow& preview, int milliseconds) {
    // A negative `knownPageCount` means the count is not yet known.
    return QTest::qWaitFor([&] { return preview.knownPageCount() >= 0; }, milliseconds);
}

// Each item becomes "kind x,y widthxheight text", with the kind as its integer value and the text
// from `itemText`, so page-number fields are filled in for page `index` of `count`.
QStringList printed(const report::Page& page, int index, int count) {
    QStringList out;
    for (const report::DrawItem& item : page.items)
        out << QStringLiteral("%1 %2,%3 %4x%5 %6")
                   .arg(int(item.kind))
                   .arg(item.rect.x())
                   .arg(item.rect.y())
                   .arg(item.rect.width())
                   .arg(item.rect.height())
                   .arg(report::itemText(item, index, count));
    return out;
}

// Pages are drawn from `pages` only while `hasPage` says one exists. `ASSERT_LT` stops at a page
// beyond the sorted count, and the final check catches too few pages. Both sides are rendered with
// the sorted count so "of N" texts compare alike.
void expectThePagesOfTheSorted(report::ReportPages& pages, const report::PageModel& sorted) {
    const int count = int(sorted.pages.size());
    int index = 0;
    for (; pages.hasPage(index); ++index) {
        ASSERT_LT(index, count);
        ASSERT_EQ(printed(pages.page(index), index, count), printed(sorted.pages[size_t(index)], index, count))
            << "page " << index + 1;
    }
    EXPECT_EQ(index, count);
}

report::ReportDefinition editedReport(const QString& directory, const QString& name,
                                      const QList<std::pair<QString, QString>>& changes) {
    QFile file(QDir(directory).filePath(name));
    // A missing file is recorded as a failure, and the edits then work on empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // Replacements apply in order, each to the result of the ones before, and each replaces every
    // occurrence.
    for (const auto& [from, to] : changes) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
    }
    const QString path = QDir(directory).filePath(QStringLiteral("EDITED.RPT"));
    QFile out(path);
    // Overwrites an earlier EDITED.RPT in the same directory.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
    out.close();
    // Goes through the real file reader, so a parse error in the edited text surfaces as that
    // reader's `Error`.
    return report::readReportDefinition(path);
}

}  // namespace fixtures
