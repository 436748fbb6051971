/*
 * Builds a sample list report (title, header lines, three columns, rows, a summary line and a
 * print date) and checks it in each of its outputs: the PDF writer, the page model from
 * `layoutListReport`, and the preview window. The checks cover headings and page numbers repeated
 * on every page, an empty list, a long cell wrapping, and the text the preview gives assistive
 * tools for each page.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

#include "platform/report/list_report.h"
#include "platform/report/preview_window.h"
#include "tests/report/report_fixtures.h"

using namespace report;

namespace {

// Row i is "Product" plus i padded to three digits, so every name has the same length and none is
// a substring of another; the total is 10.0 × items with two decimals, e.g. 120 rows give
// "1200.00".
ListReport inventory(int items) {
    ListReport r;
    r.title = "Work-Station Configuration";
    r.headerLines = {"Workstation # 17    Name: Alice Anders    ACCT  Accounting",
                     "CPU  Pentium    CPU Speed  133"};
    r.columns = {{"Product", 0}, {"Serial number", 150}, {"Cost", 80, Align::Right}};
    for (int i = 1; i <= items; ++i)
        r.rows.push_back({QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("SN-%1").arg(i), "10.00"});
    r.summaryLines = {QStringLiteral("Total Workstation Cost: %1").arg(10.0 * items, 0, 'f', 2)};
    // The tests expect this date printed month first, as "05/06/1997".
    r.printDate = QDate(1997, 5, 6);
    return r;
}

}  // namespace

TEST(ListReport, PagedTableWithHeadingsOnEveryPage) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("list.pdf");
    QString error;
    ASSERT_TRUE(writeListReportPdf(inventory(120), pdf, &error)) << error.toStdString();
    const int pages = fixtures::pdfPageCount(pdf);
    ASSERT_GE(pages, 2);
    // Each page must repeat the title, column heading, header line and date, and carry its own
    // "Page p".
    for (int p = 1; p <= pages; ++p) {
        const QString text = fixtures::pdfText(pdf, p);
        for (const QString& expected :
             {QString("Work-Station Configuration"), QString("Serial number"), QString("Workstation # 17"),
              QString("05/06/1997"), QStringLiteral("Page %1").arg(p)})
            EXPECT_TRUE(text.contains(expected)) << "page " << p << ": " << expected.toStdString();
    }
    const QString all = fixtures::pdfText(pdf);
    // Exactly one match per product across the whole PDF means no row is lost or printed twice at
    // a page break.
    for (int i = 1; i <= 120; ++i)
        EXPECT_EQ(all.count(QStringLiteral("Product %1").arg(i, 3, 10, QLatin1Char('0'))), 1) << i;
    EXPECT_TRUE(fixtures::pdfText(pdf, pages).contains("Total Workstation Cost: 1200.00"));
}

TEST(ListReport, EmptyListShowsHeadingAndTotal) {
    // Zero rows still yield one page, with the column heading and a "0.00" total.
    const PageModel m = layoutListReport(inventory(0));
    ASSERT_EQ(m.pages.size(), 1u);
    QStringList texts;
    for (const DrawItem& item : m.pages[0].items)
        texts << item.text;
    EXPECT_TRUE(texts.contains("Product"));
    EXPECT_TRUE(texts.contains("Total Workstation Cost: 0.00"));
}

TEST(ListReport, LongCellWrapsWithinItsColumn) {
    ListReport r = inventory(1);
    // The sentence repeated four times is far wider than its column, so it must wrap.
    r.rows[0][0] = QString("A very long product name that cannot fit in its column ").repeated(4);
    const PageModel m = layoutListReport(r);
    int productLines = 0;
    for (const DrawItem& item : m.pages[0].items)
        if (item.text.startsWith("A very") || item.text.contains("product name") ||
            item.text.contains("column"))
            ++productLines;
    EXPECT_GE(productLines, 2);
}

TEST(ListReport, PreviewShowsThePages) {
    QPointer<PreviewWindow> preview = previewListReport(inventory(120));
    ASSERT_TRUE(preview);
    EXPECT_GE(preview->knownPageCount(), 2);
    EXPECT_EQ(preview->windowTitle(), "Work-Station Configuration");
    preview->close();
}

TEST(ListReport, PreviewGivesAssistiveToolsThePageText) {
    QPointer<PreviewWindow> preview = previewListReport(inventory(120));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(fixtures::waitUntilShown(*preview, 0));
    QAccessibleInterface* page = nullptr;
    // The page image is the label holding a pixmap; the last such label found is used.
    for (QLabel* label : preview->findChildren<QLabel*>())
        if (label->pixmap().isNull() == false)
            page = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(page, nullptr);
    const QString count = QString::number(preview->knownPageCount());
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Page 1 of ") + count);
    QStringList lines = page->text(QAccessible::Description).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Work-Station Configuration")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Product Serial number Cost")))
        << lines.join('\n').toStdString();
    // The description joins a row's cells with single spaces, one row per line.
    EXPECT_TRUE(lines.contains(QStringLiteral("Product 001 SN-1 10.00"))) << lines.join('\n').toStdString();

    // The same accessible interface is queried again, so the label must now report the last page's
    // name and rows.
    preview->lastButton()->click();
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Page %1 of %1").arg(count));
    lines = page->text(QAccessible::Description).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Product 120 SN-120 10.00"))) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Product 001 SN-1 10.00")));
    preview->close();
}
