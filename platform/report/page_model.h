#pragma once
// Laid-out pages: what the preview, the printer and the PDF writer draw, in points from the
// paper's top left corner. Page numbers are filled in when a page is drawn, once the count is known.

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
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

// Pages to draw, one at a time: a report laid out as its pages are asked for, or pages laid out whole.
// A page handed out stays valid until the next call of page().
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual QString title() const = 0;
    virtual QSizeF size() const = 0;
    virtual int pageCount() = 0;
    // The page count when it is known without a pass through the report; -1 otherwise.
    virtual int knownPageCount() const { return -1; }
    // A count worked out elsewhere, from a twin of these pages.
    virtual void setPageCount(int count) { (void)count; }
    // Whether counting the pages reads rows not read yet (rather than laying out rows at hand).
    virtual bool countReadsRows() const { return false; }
    // Whether page `index` exists: without a known count, the pages up to it are laid out.
    virtual bool hasPage(int index) { return index >= 0 && index < pageCount(); }
    virtual const Page& page(int index) = 0;
    // Hands every page in order to `sink` (which may stop the walk by answering false), holding
    // no more than the page being handed; false when the sink stopped it.
    virtual bool eachPage(const std::function<bool(const Page& page, int index)>& sink);
    // Asks a pass under way on another thread to give up at its next row; from any thread.
    virtual void stop() {}
};

// Pages laid out whole.
class ModelPages : public PageSource {
public:
    explicit ModelPages(const PageModel& model) : model_(model) {}
    QString title() const override { return model_.title; }
    QSizeF size() const override { return model_.size; }
    int pageCount() override { return int(model_.pages.size()); }
    int knownPageCount() const override { return int(model_.pages.size()); }
    const Page& page(int index) override { return model_.pages.at(size_t(index)); }

private:
    const PageModel& model_;
};

// The text a page shows for an item: a page number follows the item's own text. A page count of -1
// (not known yet) shows as "...".
QString itemText(const DrawItem& item, int pageIndex, int pageCount);

// The text of a page as a reader takes it in: its text items line by line from the top, each line's
// items from the left with a blank between them. For assistive tools, which cannot read the drawing.
QString pageText(const Page& page, int pageIndex, int pageCount);

QFont toQFont(const FontSpec& spec);

// Text measured in points, the unit of the layout.
double lineHeight(const FontSpec& font);
double textWidth(const FontSpec& font, const QString& text);
// Breaks text into lines no wider than `width`: at line breaks, then between words, and inside a
// word only when the word alone is wider than the line.
QStringList wrapText(const FontSpec& font, const QString& text, double width);

}  // namespace report
