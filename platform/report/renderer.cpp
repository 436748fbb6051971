/*
 * Paints laid-out report pages through QPainter onto three targets: preview images, a QPrinter,
 * and a PDF written through QSaveFile. Page coordinates are in points and are multiplied by a
 * device-pixels-per-point factor k. paintItems is the one place that draws text, lines and boxes;
 * paintPage, renderPageImage and paintAll all go through it. paintAll walks a PageSource page by
 * page and calls the target's own newPage before every page but the first. printPages hands a
 * printer set to PDF file output over to writePdf, which checks the folder first and commits the
 * file only when every page has been painted.
 */
#include "platform/report/renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace report {
namespace {

// Anything other than Center or Right, Left included, aligns left.
Qt::Alignment qtAlign(Align a) {
    switch (a) {
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Right:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

// Scales the origin and the size alike, turning a rect in points into device pixels. At 300 dpi, k
// is 300/72, about 4.17.
QRectF scaled(const QRectF& r, double k) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Returns false with *error set when the painter cannot start or a new page fails. A source that
// stops on its own, such as on cancel, gives false without touching error.
bool paintAll(QPaintDevice& device, PageSource& pages, const std::function<bool()>& newPage, QString* error) {
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("The output could not be started.");
        return false;
    }
    // A point is 1/72 inch, so k is device pixels per point; a 600 dpi device gives about 8.33.
    const double k = device.logicalDpiX() / 72.0;
    // The total is fetched once, before any page, and handed to each paintPage for page-number
    // items.
    const int count = pages.pageCount();
    const bool whole = pages.eachPage([&](const Page& page, int i) {
        // The first page is already open on the device. Each later page needs newPage first.
        if (i > 0 && !newPage()) {
            if (error)
                *error = QStringLiteral("A new page could not be started.");
            return false;
        }
        paintPage(painter, page, i, count, k);
        return true;
    });
    // The painter is ended on failure too, but its result is ignored so that the earlier error
    // stands.
    if (!whole) {
        painter.end();
        return false;
    }
    return painter.end();
}

}  // namespace

// Null by default. When set, renderPageImage calls it on every call, from the thread doing the
// drawing.
std::atomic<void (*)()> pageImageHook{nullptr};

namespace {

// Paints the items, giving up between two of them once `stop` is raised; false then.
bool paintItems(QPainter& painter, const Page& page, int index, int count, double k,
                const std::atomic<bool>* stop) {
    // save and restore leave the caller's pen, brush, font and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    bool whole = true;
    for (const DrawItem& item : page.items) {
        // A relaxed load is enough here: the flag only asks for an early stop and guards no other
        // data.
        if (stop && stop->load(std::memory_order_relaxed)) {
            whole = false;
            break;
        }
        switch (item.kind) {
            case DrawItem::Kind::Text:
                painter.setFont(toQFont(item.font));
                painter.setPen(Qt::black);
                // Text is top-aligned on a single line. itemText receives index and count so it
                // can fill in page numbers.
                painter.drawText(scaled(item.rect, k),
                                 int(qtAlign(item.align) | Qt::AlignTop | Qt::TextSingleLine),
                                 itemText(item, index, count));
                break;
            case DrawItem::Kind::Line:
                // Line widths are scaled too but never drawn thinner than one device pixel, so a
                // 0.5 pt line at k 1 still gets width 1.
                painter.setPen(QPen(Qt::black, std::max(item.lineWidth * k, 1.0)));
                // The line runs from the rect's top-left to its bottom-right, so a negative w or h
                // makes it slope the other way.
                painter.drawLine(scaled(item.rect, k).topLeft(), scaled(item.rect, k).bottomRight());
                break;
            case DrawItem::Kind::Box:
                painter.setPen(QPen(Qt::black, std::max(item.lineWidth * k, 1.0)));
                // Boxes are outlines only; NoBrush leaves the inside unfilled.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(scaled(item.rect, k));
                break;
        }
    }
    painter.restore();
    return whole;
}

}  // namespace

void paintPage(QPainter& painter, const Page& page, int index, int count, double k) {
    // With no stop flag every item is drawn, so the result is ignored.
    paintItems(painter, page, index, count, k, nullptr);
}

void paintPage(QPainter& painter, const PageModel& model, int index, double k) {
    // at() throws std::out_of_range for an index outside the model's pages.
    paintPage(painter, model.pages.at(size_t(index)), index, int(model.pages.size()), k);
}

QImage renderPageImage(const Page& page, QSizeF paper, int index, int count, double zoom,
                       const std::atomic<bool>* stop) {
    if (const auto hook = pageImageHook.load(std::memory_order_relaxed))
        hook();
    // Pixels at 72 per inch times zoom, rounded up: Letter, 612 x 792 pt, at zoom 1.5 gives 918 x
    // 1188.
    const QSize size(int(std::ceil(paper.width() * zoom)), int(std::ceil(paper.height() * zoom)));
    QImage image(size, QImage::Format_RGB32);
    // A size that cannot be allocated yields a null image, which is returned as the result.
    if (image.isNull())
        return {};
    // Records the image's resolution: 72*zoom dots per inch divided by 0.0254 m per inch. Zoom 1
    // gives 2835.
    const int dotsPerMeter = int(std::lround(72 * zoom / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A band of rows at a time: the first touch of a large image's memory is most of the cost of
    // drawing it, and a drawing no longer wanted stops at the next band.
    constexpr int kBand = 64;
    for (int top = 0; top < size.height(); top += kBand) {
        if (stop && stop->load(std::memory_order_relaxed))
            return {};
        for (int y = top; y < std::min(top + kBand, size.height()); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)), size.width(), qRgb(255, 255, 255));
    }
    QPainter painter(&image);
    // The painter's scale equals zoom because the image has 72*zoom pixels per inch.
    if (!paintItems(painter, page, index, count, zoom, stop))
        return {};
    return image;
}

QImage renderPageImage(const PageModel& model, int index, double zoom) {
    return renderPageImage(model.pages.at(size_t(index)), model.size, index, int(model.pages.size()), zoom);
}

// Checks the parent folder of path in order (it exists, it is a folder, it is writable) and
// reports the first check that fails. Paths are shown with native separators, and a relative path
// is resolved against the working directory.
QString folderProblem(const QString& path) {
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("File %1 could not be written: the folder %2 does not exist.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir())
        return QStringLiteral("File %1 could not be written: %2 is not a folder.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return QStringLiteral("File %1 could not be written: the folder %2 cannot be written to.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(folder.filePath()));
    return {};
}

bool writePdf(PageSource& pages, const QString& path, QString* error) {
    // Checked before QSaveFile opens, so the message names the folder instead of giving a generic
    // open error.
    if (const QString problem = folderProblem(path); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("File %1 could not be written: %2").arg(path, file.errorString());
        return false;
    }
    {
        // The writer lives only in this block, so it is destroyed before the file is committed.
        QPdfWriter writer(&file);
        writer.setTitle(pages.title());
        writer.setCreator(QStringLiteral("Velkor"));
        // At 600 dpi, paintAll's k is 600/72. Zero margins put the painting origin at the paper's
        // corner, which is where items are laid out from.
        writer.setResolution(600);
        writer.setPageLayout(
            QPageLayout(QPageSize(pages.size(), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        if (!paintAll(
                writer, pages, [&] { return writer.newPage(); }, error)) {
            // Discards the partial scratch file, leaving any existing file at path as it was.
            file.cancelWriting();
            return false;
        }
    }
    // commit moves the finished scratch file into place at path. If it fails, the old file
    // remains.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("File %1 could not be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writePdf(const PageModel& model, const QString& path, QString* error) {
    ModelPages pages(model);
    return writePdf(pages, path, error);
}

bool printPages(PageSource& pages, QPrinter& printer, QString* error) {
    // A printer that prints to a file writes it whole or not at all, and says which folder failed.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return writePdf(pages, printer.outputFileName(), error);
    // Full-page mode puts the painter's origin at the paper's corner rather than at the corner of
    // the printable area.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(pages.size(), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    printer.setDocName(pages.title());
    return paintAll(
        printer, pages, [&] { return printer.newPage(); }, error);
}

bool printPages(const PageModel& model, QPrinter& printer, QString* error) {
    // Wraps the model as a PageSource so both overloads share one path.
    ModelPages pages(model);
    return printPages(pages, printer, error);
}

}  // namespace report
