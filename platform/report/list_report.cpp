#include "platform/report/list_report.h"

#include <QPrintDialog>
#include <QPrinter>
#include <atomic>
#include <optional>

#include "platform/report/preview_window.h"
#include "platform/report/print_destination.h"
#include "platform/report/print_progress.h"
#include "platform/report/renderer.h"
#include "platform/report/report_runner.h"
#include "platform/report/value_format.h"
#include "platform/ui/message_box.h"

namespace report {
namespace {

class ListLayout {
public:
    ListLayout(const ListReport& r, const std::atomic<bool>* cancel) : r_(r), cancel_(cancel) {
        model_.title = r.title;
        model_.size = r.page.pointSize();
        left_ = r.page.marginLeft;
        width_ = model_.size.width() - r.page.marginLeft - r.page.marginRight;
        bottom_ = model_.size.height() - r.page.marginBottom;
        lineHeight_ = lineHeight(r.font);
        double fixed = 0;
        int shared = 0;
        for (const ListColumn& c : r.columns) {
            fixed += c.width;
            shared += c.width <= 0 ? 1 : 0;
        }
        const double scale = fixed > width_ ? width_ / fixed : 1.0;
        const double share = shared ? std::max(width_ - fixed * scale, 0.0) / shared : 0;
        for (const ListColumn& c : r.columns)
            widths_.push_back(c.width <= 0 ? share : c.width * scale);
    }

    PageModel run() {
        startPage();
        for (const QStringList& row : r_.rows) {
            if (cancel_ && *cancel_)
                throw Cancelled{};
            if (auto hook = layoutRowHook.load())
                hook();
            std::vector<QStringList> cells;
            qsizetype lines = 1;
            for (size_t c = 0; c < widths_.size(); ++c) {
                cells.push_back(wrapText(r_.font, row.value(qsizetype(c)), std::max(widths_[c] - 4, 1.0)));
                lines = std::max(lines, cells.back().size());
            }
            const double height = double(lines) * lineHeight_;
            if (cursor_ + height > bottom_ && cursor_ > bodyTop_ + 0.01)
                startPage();
            double x = left_;
            for (size_t c = 0; c < cells.size(); ++c) {
                for (qsizetype k = 0; k < cells[c].size(); ++k)
                    text(QRectF(x, cursor_ + double(k) * lineHeight_, widths_[c] - 4, lineHeight_),
                         cells[c][k], r_.font, r_.columns[c].align);
                x += widths_[c];
            }
            cursor_ += height;
        }
        if (!r_.summaryLines.isEmpty()) {
            const double height = double(r_.summaryLines.size()) * lineHeight_ + 8;
            if (cursor_ + 6 + height > bottom_)
                startPage();
            cursor_ += 6;
            box(QRectF(left_, cursor_, width_, height));
            for (qsizetype k = 0; k < r_.summaryLines.size(); ++k)
                text(QRectF(left_ + 4, cursor_ + 4 + double(k) * lineHeight_, width_ - 8, lineHeight_),
                     r_.summaryLines[k], bold(r_.font), Align::Left);
            cursor_ += height;
        }
        return std::move(model_);
    }

private:
    static FontSpec bold(FontSpec f) {
        f.bold = true;
        return f;
    }

    void text(const QRectF& rect, const QString& s, const FontSpec& font, Align align,
              DrawItem::PageField field = DrawItem::PageField::None) {
        DrawItem item;
        item.rect = rect;
        item.text = s;
        item.font = font;
        item.align = align;
        item.pageField = field;
        model_.pages.back().items.push_back(item);
    }
    void line(double y) {
        DrawItem item;
        item.kind = DrawItem::Kind::Line;
        item.rect = QRectF(left_, y, width_, 0);
        model_.pages.back().items.push_back(item);
    }
    void box(const QRectF& rect) {
        DrawItem item;
        item.kind = DrawItem::Kind::Box;
        item.rect = rect;
        model_.pages.back().items.push_back(item);
    }

    void startPage() {
        model_.pages.emplace_back();
        double y = r_.page.marginTop;
        const FontSpec small = r_.font;
        FontSpec title = r_.font;
        title.size = r_.font.size + 5;
        title.bold = true;
        text(QRectF(left_, y, width_ / 3, lineHeight_), formatValue(Value::ofDate(r_.printDate), {}), small,
             Align::Left);
        text(QRectF(left_ + width_ * 2 / 3, y, width_ / 3, lineHeight_), QStringLiteral("Page "), small,
             Align::Right, DrawItem::PageField::PageNumber);
        y += lineHeight_ + 2;
        text(QRectF(left_, y, width_, lineHeight(title)), r_.title, title, Align::Center);
        y += lineHeight(title) + 4;
        for (const QString& s : r_.headerLines) {
            text(QRectF(left_, y, width_, lineHeight_), s, small, Align::Left);
            y += lineHeight_;
        }
        y += 4;
        line(y);
        y += 2;
        double x = left_;
        for (size_t c = 0; c < widths_.size(); ++c) {
            text(QRectF(x, y, widths_[c] - 4, lineHeight_), r_.columns[c].heading, bold(r_.font),
                 r_.columns[c].align);
            x += widths_[c];
        }
        y += lineHeight_ + 2;
        line(y);
        cursor_ = bodyTop_ = y + 3;
    }

    const ListReport& r_;
    const std::atomic<bool>* cancel_;
    PageModel model_;
    std::vector<double> widths_;
    double left_ = 0, width_ = 0, bottom_ = 0, lineHeight_ = 12, cursor_ = 0, bodyTop_ = 0;
};

// The pages of a list, laid out whole where they are first asked for.
class ListPages : public PageSource {
public:
    ListPages(const ListReport& report, const std::atomic<bool>& cancel) : report_(report), cancel_(cancel) {}
    QString title() const override { return report_.title; }
    QSizeF size() const override { return report_.page.pointSize(); }
    int pageCount() override { return int(laidOut().pages.size()); }
    int knownPageCount() const override { return model_ ? int(model_->pages.size()) : -1; }
    const Page& page(int index) override { return laidOut().pages.at(size_t(index)); }

private:
    const PageModel& laidOut() {
        if (!model_)
            model_ = ListLayout(report_, &cancel_).run();
        return *model_;
    }

    const ListReport& report_;
    const std::atomic<bool>& cancel_;
    std::optional<PageModel> model_;
};

}  // namespace

PageModel layoutListReport(const ListReport& report) {
    return ListLayout(report, nullptr).run();
}

PreviewWindow* previewListReport(const ListReport& report, QWidget* owner) {
    auto* preview = new PreviewWindow(layoutListReport(report), owner);
    preview->show();
    return preview;
}

bool printListReport(const ListReport& report, QPrinter& printer, QString* error) {
    return printPages(layoutListReport(report), printer, error);
}

bool writeListReportPdf(const ListReport& report, const QString& path, QString* error) {
    return writePdf(layoutListReport(report), path, error);
}

void printListReportWithDialog(const ListReport& report, QWidget* owner, const QString& pdfTitle) {
    QPrinter printer(QPrinter::HighResolution);
    fallBackToPdf(printer, pdfTitle);
    QPrintDialog dialog(&printer, owner);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Laid out and printed on a worker behind the printing's progress window; cancelled, nothing is
    // printed and nothing is said.
    std::atomic<bool> cancel{false};
    QString error;
    if (!printWithProgress(
            owner, cancel,
            [&] { return std::unique_ptr<PageSource>(std::make_unique<ListPages>(report, cancel)); },
            [&](PageSource& pages, QString* failure) { return printPages(pages, printer, failure); },
            error) &&
        !error.isEmpty())
        ui::showError(error, {}, owner);
}

}  // namespace report
