#include "platform/report/page_model.h"

#include <QFontMetricsF>
#include <QImage>
#include <algorithm>

namespace report {
namespace {

// Fonts measured against a 72 dpi device give sizes in points.
const QPaintDevice* pointDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(2835);  // 72 dpi
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

}  // namespace

bool PageSource::eachPage(const std::function<bool(const Page& page, int index)>& sink) {
    const int count = pageCount();
    for (int i = 0; i < count; ++i)
        if (!sink(page(i), i))
            return false;
    return true;
}

QString itemText(const DrawItem& item, int pageIndex, int pageCount) {
    switch (item.pageField) {
        case DrawItem::PageField::PageNumber:
            return item.text + QString::number(pageIndex + 1);
        case DrawItem::PageField::PageNofM:
            return QStringLiteral("Page %1 of %2")
                .arg(pageIndex + 1)
                .arg(pageCount < 0 ? QStringLiteral("...") : QString::number(pageCount));
        case DrawItem::PageField::None:
            break;
    }
    return item.text;
}

QString pageText(const Page& page, int pageIndex, int pageCount) {
    std::vector<const DrawItem*> texts;
    for (const DrawItem& item : page.items)
        if (item.kind == DrawItem::Kind::Text)
            texts.push_back(&item);
    // Items whose middles lie within half a line of each other sit on one line.
    std::stable_sort(texts.begin(), texts.end(), [](const DrawItem* a, const DrawItem* b) {
        return a->rect.center().y() < b->rect.center().y();
    });
    QStringList lines;
    for (size_t first = 0; first < texts.size();) {
        size_t end = first + 1;
        const double middle = texts[first]->rect.center().y();
        const double slack = lineHeight(texts[first]->font) / 2;
        while (end < texts.size() && texts[end]->rect.center().y() - middle <= slack)
            ++end;
        std::vector<const DrawItem*> line(texts.begin() + std::ptrdiff_t(first),
                                          texts.begin() + std::ptrdiff_t(end));
        std::stable_sort(line.begin(), line.end(), [](const DrawItem* a, const DrawItem* b) {
            return a->rect.left() < b->rect.left();
        });
        QStringList words;
        for (const DrawItem* item : line) {
            const QString text = itemText(*item, pageIndex, pageCount).trimmed();
            if (!text.isEmpty())
                words << text;
        }
        if (!words.isEmpty())
            lines << words.join(QLatin1Char(' '));
        first = end;
    }
    return lines.join(QLatin1Char('\n'));
}

QFont toQFont(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPointSizeF(spec.size);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    // No ligatures: a printed "fi" must stay two letters for anyone who searches or copies the PDF.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

double lineHeight(const FontSpec& font) {
    return QFontMetricsF(toQFont(font), const_cast<QPaintDevice*>(pointDevice())).lineSpacing();
}

double textWidth(const FontSpec& font, const QString& text) {
    return QFontMetricsF(toQFont(font), const_cast<QPaintDevice*>(pointDevice())).horizontalAdvance(text);
}

QStringList wrapText(const FontSpec& font, const QString& text, double width) {
    const QFontMetricsF metrics(toQFont(font), const_cast<QPaintDevice*>(pointDevice()));
    QStringList out;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalized.replace(QLatin1Char('\t'), QLatin1String("    "));
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty())
                out << line;
            line.clear();
            // A word wider than the line is cut where it no longer fits.
            while (metrics.horizontalAdvance(word) > width && word.size() > 1) {
                qsizetype n = 1;
                while (n < word.size() && metrics.horizontalAdvance(word.left(n + 1)) <= width)
                    ++n;
                out << word.left(n);
                word = word.mid(n);
            }
            line = word;
        }
        out << line;
    }
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

}  // namespace report
