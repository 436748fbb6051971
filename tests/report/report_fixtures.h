#pragma once
// Shared fixtures of the report tests: the work-order and purchase-order table shapes, a few orders,
// and reading back the text of a PDF.

#include <QList>
#include <QString>
#include <QVariantMap>

#include "platform/report/memory_row_source.h"
#include "platform/report/preview_window.h"
#include "platform/report/report_definition.h"
#include "platform/report/report_runner.h"
#include "platform/xbase/schema.h"

namespace fixtures {

xbase::TableSpec tasksSpec();
xbase::TableSpec purchaseSpec();
xbase::TableSpec poItemSpec();

std::vector<report::FieldInfo> fieldsOf(const xbase::TableSpec& spec);

// TASKS.DBF, PURCHASE.DBF and POITEM.DBF, empty.
void addTables(report::MemoryRowSource& source);

// Three work orders (11, 12, 13) with distinct requestors, a deleted copy of 12, and the purchase
// orders PO-7 (two lines, one stored in lower case "po-7"), PO-70 (one line) and PO-8 (none).
void addSampleRecords(report::MemoryRowSource& source);

// A description of `lines` numbered lines: "Line 0001 of the description", ...
QString numberedText(int lines);

// The text pdftotext reads from the file (all pages, or page `page` counted from 1).
QString pdfText(const QString& path, int page = 0);
int pdfPageCount(const QString& path);

// Waits until the preview shows page `index` (from 0), laid out and painted, and nothing more is
// being laid out for it; false when it does not within `milliseconds`.
bool waitUntilShown(report::PreviewWindow& preview, int index, int milliseconds = 20000);

// Waits until the preview knows its page count; false when it does not within `milliseconds`.
bool waitForCount(report::PreviewWindow& preview, int milliseconds = 20000);

// A page as it prints: every item, with its page number filled in.
QStringList printed(const report::Page& page, int index, int count);

// Pages through `pages` as a reader does, from the first page on, each against the same page of the
// report read whole and sorted: the same items, and as many pages.
void expectThePagesOfTheSorted(report::ReportPages& pages, const report::PageModel& sorted);

// The report `name` in `directory` with each text of `changes` replaced (each must be there),
// written beside it as EDITED.RPT and read back.
report::ReportDefinition editedReport(const QString& directory, const QString& name,
                                      const QList<std::pair<QString, QString>>& changes);

}  // namespace fixtures
