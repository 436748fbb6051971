#pragma once
// List reports of the forms: a titled, paged table of rows with column headings, the print date
// and page numbers at the top of every page, optional lines of heading text under the title and
// summary lines after the last row. Laid out on the same pages the report engine draws.

#include <QDate>
#include <QStringList>
#include <vector>

#include "platform/report/page_model.h"

class QPrinter;
class QWidget;

namespace report {

class PreviewWindow;

struct ListColumn {
    QString heading;
    double width = 0;  // points; 0 shares the width left over
    Align align = Align::Left;
};

struct ListReport {
    QString title;
    QStringList headerLines;  // under the title on every page
    std::vector<ListColumn> columns;
    std::vector<QStringList> rows;  // one text per column; long texts wrap within their column
    QStringList summaryLines;       // framed, after the last row
    PageSetup page;
    FontSpec font{QStringLiteral("DejaVu Sans"), 9};
    QDate printDate = QDate::currentDate();
};

PageModel layoutListReport(const ListReport& report);
// Shows the preview (with its Print button) and returns it; it deletes itself when closed.
PreviewWindow* previewListReport(const ListReport& report, QWidget* owner = nullptr);
bool printListReport(const ListReport& report, QPrinter& printer, QString* error);
// Asks for a printer and prints; without a printer set up the pages go to the PDF file named after
// `pdfTitle` (see print_destination.h). The pages are laid out and printed on a worker behind the
// printing's progress window, whose Cancel or Escape stops at the next row and leaves no file. A
// print error is shown to the user.
void printListReportWithDialog(const ListReport& report, QWidget* owner, const QString& pdfTitle);
bool writeListReportPdf(const ListReport& report, const QString& path, QString* error);

}  // namespace report
