#pragma once
// Laid-out pages: what the preview, the printer and the PDF writer draw, in points from the
// paper's top left corner. Page numbers are filled in when a page is drawn, once the count is known.

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/report/report_definition.h"

namespace report {

struct DrawItem {
    enum class Kind { Text, Line, Box };
    enum class PageField { None, PageNumber, PageNofM };
    Kind kind = Kind::Text;
    QRectF rect;
    QString text;
    FontSpec font;
    Align align = Align::Left;
    double lineWidth = 0.75;
    PageField pageField = PageField::None;
};

struct Page {
    std::vector<DrawItem> items;
};

struct PageModel {
    QString title;
    QSizeF size{612, 792};
    std::vector<Page> pages;
};

// The text a page shows for an item: a page number follows the item's own text.
QString itemText(const DrawItem& item, int pageIndex, int pageCount);

QFont toQFont(const FontSpec& spec);

// Text measured in points, the unit of the layout.
double lineHeight(const FontSpec& font);
double textWidth(const FontSpec& font, const QString& text);
// Breaks text into lines no wider than `width`: at line breaks, then between words, and inside a
// word only when the word alone is wider than the line.
QStringList wrapText(const FontSpec& font, const QString& text, double width);

}  // namespace report
