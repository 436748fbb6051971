/*
 * Draws the graph window's toolbar glyphs in code. toolbarGlyph matches a button name against
 * fixed captions and passes a drawing routine to glyph, which renders it at 16 and 32 pixels into
 * one QIcon. The eight move glyphs are not listed one by one: names are built from a table of
 * steps, and move picks the arrow's axis while arrow draws the filled triangle. A name that
 * matches nothing gets an empty icon.
 */
#include "platform/chart/graph_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace chart {
namespace {

using Draw = std::function<void(QPainter&)>;

// Glyphs are drawn on a 16 x 16 grid and rendered at two sizes so they stay sharp on dense screens.
QIcon glyph(const Draw& draw) {
    QIcon icon;
    // Both pixmaps go into one icon, so each size is on offer. The scale maps the 16-unit grid
    // onto 32 pixels at a factor of 2.0.
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        // Set before draw, so every glyph's strokes share this pen unless its routine changes it.
        // At 1.2 units wide, it is 2.4 pixels in the 32-pixel image.
        p.setPen(QPen(QColor(40, 40, 40), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        draw(p);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A filled triangle pointing along (dx, dy) with its tip at `tip`.
void arrow(QPainter& p, QPointF tip, int dx, int dy) {
    QPainterPath path;
    path.moveTo(tip);
    // A non-zero dx makes a horizontal arrow: the base lies 5 units behind the tip and is 9 units
    // tall. For example, tip (14, 4) with dx 1 gives base corners (9, -0.5) and (9, 8.5).
    if (dx != 0) {
        path.lineTo(tip.x() - 5 * dx, tip.y() - 4.5);
        path.lineTo(tip.x() - 5 * dx, tip.y() + 4.5);
    } else {
        path.lineTo(tip.x() - 4.5, tip.y() - 5 * dy);
        path.lineTo(tip.x() + 4.5, tip.y() - 5 * dy);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(30, 80, 160));
}

// A move glyph: records go up and down, columns left and right; first and last add a bar at the end.
Draw move(bool record, int direction, bool toEnd) {
    return [=](QPainter& p) {
        if (record) {
            // Going up (direction -1) puts the tip at y 3.5 and the base at 8.5. The end bar then
            // sits 1.5 beyond the tip, at y 2.
            const QPointF tip(8, direction < 0 ? 3.5 : 12.5);
            arrow(p, tip, 0, direction);
            if (toEnd)
                p.drawLine(QPointF(3, tip.y() + (direction < 0 ? -1.5 : 1.5)),
                           QPointF(13, tip.y() + (direction < 0 ? -1.5 : 1.5)));
        } else {
            const QPointF tip(direction < 0 ? 3.5 : 12.5, 8);
            arrow(p, tip, direction, 0);
            if (toEnd)
                p.drawLine(QPointF(tip.x() + (direction < 0 ? -1.5 : 1.5), 3),
                           QPointF(tip.x() + (direction < 0 ? -1.5 : 1.5), 13));
        }
    };
}

}  // namespace

QIcon toolbarGlyph(const QString& name) {
    const auto is = [&](const char* n) { return name == QLatin1String(n); };
    if (is("Copy To Clipboard"))
        return glyph([](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 2.5, 7, 9));
            p.drawRect(QRectF(6.5, 5.5, 7, 9));
        });
    if (is("Print Graph"))
        return glyph([](QPainter& p) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 1.5, 7, 5));
            p.setBrush(QColor(180, 180, 180));
            p.drawRoundedRect(QRectF(1.5, 6.5, 13, 5.5), 1, 1);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
        });
    // Each step is tried as both a record name and a column name. Only First and Last get the end
    // bar. For example, "Move To Last Column" gives a right arrow tipped at x 12.5 with a bar at x
    // 14.
    const std::pair<const char*, int> steps[] = {{"First", -1}, {"Previous", -1}, {"Next", 1}, {"Last", 1}};
    for (const auto& [where, direction] : steps)
        for (bool record : {true, false}) {
            const QString n =
                QStringLiteral("Move To %1 %2")
                    .arg(QLatin1String(where), record ? QStringLiteral("Record") : QStringLiteral("Column"));
            if (name == n)
                return glyph(move(record, direction,
                                  QLatin1String(where) == QLatin1String("First") ||
                                      QLatin1String(where) == QLatin1String("Last")));
        }
    if (is("Display Less Rows") || is("Display More Rows")) {
        const bool more = is("Display More Rows");
        return glyph([more](QPainter& p) {
            // Three short lines stand for rows, followed by a blue minus sign. "More" adds a
            // vertical stroke that turns the minus into a plus.
            for (int row = 0; row < 3; ++row)
                p.drawLine(QPointF(1.5, 3.5 + row * 4), QPointF(8.5, 3.5 + row * 4));
            p.setPen(QPen(QColor(30, 80, 160), 2));
            p.drawLine(QPointF(10, 8), QPointF(15, 8));
            if (more)
                p.drawLine(QPointF(12.5, 5.5), QPointF(12.5, 10.5));
        });
    }
    if (is("Effect 3D For All Columns"))
        return glyph([](QPainter& p) {
            p.setBrush(QColor(120, 160, 220));
            p.drawPolygon(QPolygonF({QPointF(2.5, 5.5), QPointF(5.5, 2.5), QPointF(13.5, 2.5), QPointF(10.5, 5.5)}));
            p.setBrush(QColor(60, 100, 170));
            p.drawPolygon(
                QPolygonF({QPointF(10.5, 5.5), QPointF(13.5, 2.5), QPointF(13.5, 10.5), QPointF(10.5, 13.5)}));
            p.setBrush(QColor(90, 130, 200));
            p.drawRect(QRectF(2.5, 5.5, 8, 8));
        });
    if (is("Effect Filled For All Columns"))
        return glyph([](QPainter& p) {
            p.setBrush(QColor(90, 130, 200));
            p.drawRect(QRectF(2.5, 6.5, 4, 7));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(9.5, 3.5, 4, 10));
        });
    if (is("Invert Row/Column Access Methods"))
        return glyph([](QPainter& p) {
            p.drawLine(QPointF(3, 4), QPointF(12, 4));
            arrow(p, QPointF(14, 4), 1, 0);
            p.drawLine(QPointF(4, 12), QPointF(13, 12));
            arrow(p, QPointF(2, 12), -1, 0);
        });
    // An unmatched name returns a null icon.
    return {};
}

}  // namespace chart
