/*
 * Shows the report layout as a graphics scene that rebuild clears and refills from the document.
 * Each section becomes a band stacked down the page, with area names to its left, and an empty
 * area becomes a placeholder band. Each object becomes a child of its band, so its position is
 * relative to its section. Objects report drags and resizes through objectGeometryChanged and
 * objectMovedToSection, which write into the document, mark it modified and emit changed. The
 * selection is kept as an ObjectRef in selected_ and survives rebuilds by matching refs.
 * lastClick_ holds the section and point last pressed, for placeFor.
 */
#include "platform/designer/layout_canvas.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace designer {
namespace {

constexpr double kLabelWidth = 130;  // the band names stand left of the page
constexpr double kGap = 4;           // between bands
constexpr double kHandle = 6;        // the corner that sizes an object
constexpr int kRefRole = 0;

struct RefHolder {
    ObjectRef ref;
};

// A section's background. It can be selected but not moved; selecting one makes it the target for
// new objects.
class BandItem : public QGraphicsRectItem {
public:
    BandItem(ObjectRef ref, QRectF r) : QGraphicsRectItem(r), ref_(ref) {
        setFlags(ItemIsSelectable);
        setBrush(QColor(250, 250, 250));
        setPen(QPen(QColor(190, 190, 190), 0));
    }
    const ObjectRef& ref() const { return ref_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        QStyleOptionGraphicsItem plain(*option);
        // Qt's own selection outline is switched off here and replaced by the dashed blue
        // rectangle below.
        plain.state &= ~QStyle::State_Selected;
        QGraphicsRectItem::paint(painter, &plain, widget);
        if (isSelected()) {
            painter->setPen(QPen(Qt::blue, 0, Qt::DashLine));
            painter->drawRect(rect());
        }
    }

private:
    ObjectRef ref_;
};

class ObjectItem : public QGraphicsRectItem {
public:
    // The item's rectangle starts at 0,0 with the object's size, and its position is the object's
    // top left in its band. The item keeps a copy of the object; `bounds` is the printable width
    // by the section's height.
    ObjectItem(LayoutCanvas& canvas, ObjectRef ref, const report::ReportObject& object, QSizeF bounds,
               QGraphicsItem* parent)
        : QGraphicsRectItem(QRectF(QPointF(0, 0), object.rect.size()), parent),
          canvas_(canvas),
          ref_(ref),
          object_(object),
          bounds_(bounds) {
        setPos(object.rect.topLeft());
        // ItemSendsGeometryChanges is what makes itemChange receive ItemPositionChange.
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        setAcceptHoverEvents(true);
    }
    const ObjectRef& ref() const { return ref_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF r = rect();
        painter->save();
        if (object_.kind == report::ObjectKind::Line) {
            // Widths under 0.5 are drawn as 0.5, so a zero width line or box still shows.
            painter->setPen(QPen(Qt::black, std::max(object_.lineWidth, 0.5)));
            painter->drawLine(r.topLeft(), r.bottomRight());
        } else if (object_.kind == report::ObjectKind::Box) {
            painter->setPen(QPen(Qt::black, std::max(object_.lineWidth, 0.5)));
            painter->drawRect(r);
        } else {
            QFont font(object_.font.family, 1);
            font.setPointSizeF(std::max(object_.font.size, 1.0));
            font.setBold(object_.font.bold);
            font.setItalic(object_.font.italic);
            painter->setFont(font);
            // Text objects are black; every other kind showing a caption is dark blue.
            painter->setPen(object_.kind == report::ObjectKind::Text ? Qt::black : Qt::darkBlue);
            const Qt::Alignment h = object_.align == report::Align::Right    ? Qt::AlignRight
                                    : object_.align == report::Align::Center ? Qt::AlignHCenter
                                                                             : Qt::AlignLeft;
            painter->drawText(r, int(h | Qt::AlignTop), fittedCaption(object_, QFontMetricsF(font), r.width()));
            painter->setPen(QPen(QColor(160, 160, 200), 0, Qt::DotLine));
            painter->drawRect(r);
        }
        if (isSelected()) {
            painter->setPen(QPen(Qt::blue, 0, Qt::DashLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(-1, -1, 1, 1));
            // The sizing handle shows only when the object is selected, at the same place
            // mousePressEvent tests.
            painter->fillRect(QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle)),
                              Qt::blue);
        }
        painter->restore();
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
        if (change == ItemPositionChange) {
            // Whole points, never beside the page; it may leave its band for another section, and
            // goes back into it when let go anywhere else.
            QPointF p = value.toPointF();
            // With a width of 500 and an object 120 wide, a drag to x 412.6 rounds to 413 and is
            // clamped to 380. An object wider than the page is pinned to x 0; y is only rounded.
            p.setX(std::clamp(std::round(p.x()), 0.0, std::max(0.0, bounds_.width() - rect().width())));
            p.setY(std::round(p.y()));
            return p;
        }
        return QGraphicsRectItem::itemChange(change, value);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        const QRectF r = rect();
        // Sizing starts only on an object that is already selected, inside the handle widened by 2
        // on each side. Accepting the press without the base handler keeps Qt from starting a
        // move.
        sizing_ =
            isSelected() && QRectF(r.bottomRight() - QPointF(kHandle, kHandle), QSizeF(kHandle, kHandle))
                                .adjusted(-2, -2, 2, 2)
                                .contains(event->pos());
        if (sizing_) {
            event->accept();
            return;
        }
        QGraphicsRectItem::mousePressEvent(event);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        if (!sizing_) {
            QGraphicsRectItem::mouseMoveEvent(event);
            return;
        }
        const bool line = object_.kind == report::ObjectKind::Line;
        // The size follows the cursor in item coordinates, rounded, and is at least 2 except for
        // lines. The maximum keeps the far edge inside the band: with a width of 500 and x at 380,
        // at most 120.
        const double w =
            std::clamp(std::round(event->pos().x()), line ? 0.0 : 2.0, bounds_.width() - pos().x());
        const double h =
            std::clamp(std::round(event->pos().y()), line ? 0.0 : 2.0, bounds_.height() - pos().y());
        prepareGeometryChange();
        setRect(QRectF(0, 0, w, h));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        // The base handler runs first, so Qt's move ends before the position is checked.
        QGraphicsRectItem::mouseReleaseEvent(event);
        const bool sizing = sizing_;
        sizing_ = false;
        QRectF now(pos(), rect().size());
        // The top is kept inside the band: in a section 40 high, an object 12 high let go at 35
        // ends at 28, and a negative top becomes 0.
        now.moveTop(std::clamp(now.top(), 0.0, std::max(0.0, bounds_.height() - now.height())));
        // Dropped over another section: the object moves there, its top left corner where it lies.
        if (!sizing && parentItem()) {
            // The top left corner is taken in scene coordinates, then mapped into the band it
            // lands on.
            const QPointF corner = mapToScene(rect().topLeft());
            // Of the items under the release point, objects are skipped, and so is the object's
            // own band; the first other band takes the object.
            for (QGraphicsItem* item : scene()->items(event->scenePos())) {
                auto* band = dynamic_cast<BandItem*>(item);
                if (!band || band == parentItem())
                    continue;
                canvas_.objectMovedToSection(ref_, band->ref(), band->mapFromScene(corner));
                // The item is not placed back here, because objectMovedToSection rebuilds the
                // scene a moment later.
                return;
            }
        }
        setPos(now.topLeft());  // let go outside any other section: back into its own
        // A click without a move leaves the rectangle as it was, so the document is not marked
        // modified.
        if (now != object_.rect)
            canvas_.objectGeometryChanged(ref_, now);
    }

private:
    LayoutCanvas& canvas_;
    ObjectRef ref_;
    report::ReportObject object_;
    QSizeF bounds_;
    bool sizing_ = false;
};

// Gives the ref of an object or band item; other items, such as area labels, have none.
std::optional<ObjectRef> refOf(const QGraphicsItem* item) {
    if (auto* o = dynamic_cast<const ObjectItem*>(item))
        return o->ref();
    if (auto* b = dynamic_cast<const BandItem*>(item))
        return b->ref();
    return std::nullopt;
}

}  // namespace

QString objectCaption(const report::ReportObject& o) {
    switch (o.kind) {
        case report::ObjectKind::Text:
            return o.text;
        case report::ObjectKind::Field:
        case report::ObjectKind::Memo:
            return o.formula;
        case report::ObjectKind::Summary: {
            static const char* const ops[] = {"Sum", "Count", "Average", "Minimum", "Maximum"};
            // The summary's operation indexes the names in order; e.g. "Sum of {Alias.FIELD}".
            return QStringLiteral("%1 of %2").arg(QLatin1String(ops[int(o.op)]), o.formula);
        }
        case report::ObjectKind::Special: {
            static const char* const names[] = {"Report Title", "Print Date", "Page Number", "Page N of M"};
            return QLatin1String(names[int(o.special)]);
        }
        case report::ObjectKind::Line:
        case report::ObjectKind::Box:
            return {};
    }
    // Reached when the kind matches no case above.
    return {};
}

QString fittedCaption(const report::ReportObject& o, const QFontMetricsF& metrics, double width) {
    const QString whole = objectCaption(o);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    if (o.kind != report::ObjectKind::Summary)
        return metrics.elidedText(whole, Qt::ElideRight, width);
    // "Sum of " stays whole as long as it fits; the formula gives way from its start ("Sum of ...NUM}").
    const QString kind = whole.left(whole.size() - o.formula.size());
    const double rest = width - metrics.horizontalAdvance(kind);
    // When less than the width of "...W" remains after the prefix, only the prefix is shown,
    // trimmed and elided from the right.
    if (rest < metrics.horizontalAdvance(QStringLiteral("...W")))
        return metrics.elidedText(kind.trimmed(), Qt::ElideRight, width);
    return kind + metrics.elidedText(o.formula, Qt::ElideLeft, rest);
}

LayoutCanvas::LayoutCanvas(DesignerDocument& document, QWidget* parent)
    : QGraphicsView(parent), document_(document) {
    // The view is the scene's parent, so the scene is deleted along with the canvas.
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHint(QPainter::Antialiasing);
    setAcceptDrops(true);
    setDragMode(QGraphicsView::NoDrag);
    setTransform(QTransform::fromScale(zoom_, zoom_));
    connect(scene(), &QGraphicsScene::selectionChanged, this, &LayoutCanvas::onSceneSelection);
    rebuild();
}

LayoutCanvas::~LayoutCanvas() {
    // The scene outlives this part of the canvas and drops its selected items as it goes: that is no
    // selection the canvas may still report.
    disconnect(scene(), nullptr, this, nullptr);
}

void LayoutCanvas::rebuild() {
    // While the scene is cleared and refilled, onSceneSelection ignores its signals, so clearing
    // cannot reset selected_.
    rebuilding_ = true;
    scene()->clear();
    const report::ReportDefinition& d = document_.definition();
    const QSizeF paper = d.page.pointSize();
    // The printable width, at least 50 points; on paper 612 points wide with margins of 36, that
    // is 540.
    const double width = std::max(50.0, paper.width() - d.page.marginLeft - d.page.marginRight);
    double y = 0;
    QGraphicsItem* toSelect = nullptr;
    // The bands stack from y 0 down, kGap apart; their labels stand at x -kLabelWidth.
    for (const AreaRef& area : areasInOrder(d)) {
        const report::Area& sections = areaOf(d, area);
        auto* label = scene()->addSimpleText(areaName(area));
        label->setPos(-kLabelWidth, y);
        if (sections.empty()) {
            // An area without a section is still a place to put a first object or section in.
            auto* band = new BandItem({area, -1, -1}, QRectF(0, 0, width, 12));
            band->setPos(0, y);
            band->setBrush(Qt::NoBrush);
            band->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
            scene()->addItem(band);
            auto* none = new QGraphicsSimpleTextItem(QStringLiteral("(no section)"), band);
            none->setBrush(Qt::gray);
            if (selected_ && *selected_ == band->ref())
                toSelect = band;
            y += 12 + kGap;
            continue;
        }
        for (int s = 0; s < int(sections.size()); ++s) {
            const report::Section& section = sections[size_t(s)];
            // Height is at least 1 point, so a section of height 0 still shows and can be clicked.
            auto* band = new BandItem({area, s, -1}, QRectF(0, 0, width, std::max(section.height, 1.0)));
            band->setPos(0, y);
            if (section.suppress)
                band->setBrush(QColor(230, 230, 230));
            scene()->addItem(band);
            if (selected_ && *selected_ == band->ref())
                toSelect = band;
            for (int o = 0; o < int(section.objects.size()); ++o) {
                auto* item = new ObjectItem(*this, {area, s, o}, section.objects[size_t(o)],
                                            QSizeF(width, std::max(section.height, 1.0)), band);
                if (selected_ && *selected_ == item->ref())
                    toSelect = item;
            }
            y += std::max(section.height, 1.0) + kGap;
        }
    }
    // The scene takes in the label column and 8 points of margin around the page.
    scene()->setSceneRect(QRectF(-kLabelWidth - 8, -8, kLabelWidth + width + 24, y + 16));
    rebuilding_ = false;
    // This runs after rebuilding_ is cleared. When the selected item no longer exists, e.g. a
    // deleted object, the selection is dropped and that is signalled.
    if (toSelect)
        toSelect->setSelected(true);
    else if (selected_) {
        selected_.reset();
        emit selectionChanged();
    }
}

void LayoutCanvas::select(const std::optional<ObjectRef>& ref) {
    selected_ = ref;
    rebuild();
    // This is emitted even when the ref is unchanged; rebuild's own setSelected finds no
    // difference and emits nothing.
    emit selectionChanged();
}

ObjectRef LayoutCanvas::targetSection() const {
    // An object's or band's selection gives its section. With none, the first details section, or
    // -1 when the details have no section.
    if (selected_)
        return {selected_->area, selected_->section, -1};
    return {{AreaRef::Details}, document_.definition().details.empty() ? -1 : 0, -1};
}

void LayoutCanvas::objectGeometryChanged(const ObjectRef& ref, const QRectF& rect) {
    report::Area& area = areaOf(document_.definition(), ref.area);
    // at() throws std::out_of_range for a ref that names no object.
    area.at(size_t(ref.section)).objects.at(size_t(ref.object)).rect = rect;
    document_.setModified();
    emit changed();
}

void LayoutCanvas::objectMovedToSection(const ObjectRef& ref, const ObjectRef& target, QPointF at) {
    // The item that reports this is still handling its mouse event: the page is drawn anew after it.
    QTimer::singleShot(0, this, [this, ref, target, at] {
        // The refs are checked again when the timer fires. A ref out of range, such as a
        // placeholder band's section -1, drops the move.
        report::ReportDefinition& d = document_.definition();
        report::Area& from = areaOf(d, ref.area);
        report::Area& to = areaOf(d, target.area);
        if (ref.section < 0 || ref.section >= int(from.size()) || target.section < 0 ||
            target.section >= int(to.size()))
            return;
        auto& objects = from[size_t(ref.section)].objects;
        if (ref.object < 0 || ref.object >= int(objects.size()))
            return;
        report::ReportObject o = objects[size_t(ref.object)];
        objects.erase(objects.begin() + ref.object);
        const double width = std::max(50.0, d.page.pointSize().width() - d.page.marginLeft - d.page.marginRight);
        // x is rounded and clamped as in a drag; y is only rounded and kept at 0 or more, since
        // the section grows to hold it.
        o.rect.moveTopLeft(QPointF(std::clamp(std::round(at.x()), 0.0, std::max(0.0, width - o.rect.width())),
                                   std::max(0.0, std::round(at.y()))));
        report::Section& section = to[size_t(target.section)];
        section.height = std::max(section.height, o.rect.bottom());  // the section grows to hold it
        section.objects.push_back(o);
        document_.setModified();
        // The moved object is the last in its new section; selecting it rebuilds the scene.
        select(ObjectRef{target.area, target.section, int(section.objects.size()) - 1});
        emit changed();
    });
}

std::optional<std::pair<ObjectRef, QPointF>> LayoutCanvas::sectionAt(QPoint viewPoint) const {
    const QPointF scenePoint = mapToScene(viewPoint);
    // The items under the point come topmost first; objects are skipped and the first band gives
    // its ref and the point in its own coordinates.
    for (QGraphicsItem* item : scene()->items(scenePoint))
        if (auto* band = dynamic_cast<BandItem*>(item))
            return std::make_pair(band->ref(), band->mapFromScene(scenePoint));
    return std::nullopt;
}

std::optional<QPointF> LayoutCanvas::placeFor(const ObjectRef& section) const {
    // The last click must be in the same area, and in the same section unless it was on an empty
    // area's placeholder (section -1). A click there gives its point to whatever section is asked
    // for in that area.
    if (!lastClick_ || lastClick_->first.area != section.area ||
        (lastClick_->first.section != section.section && lastClick_->first.section >= 0))
        return std::nullopt;
    return QPointF(std::round(lastClick_->second.x()), std::round(lastClick_->second.y()));
}

std::optional<QPointF> LayoutCanvas::sectionOrigin(const ObjectRef& section) const {
    // Scans every item for the band with this ref and gives its top left in the scene.
    for (QGraphicsItem* item : scene()->items())
        if (auto* band = dynamic_cast<BandItem*>(item); band && band->ref() == section)
            return band->scenePos();
    return std::nullopt;
}

void LayoutCanvas::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    setTransform(QTransform::fromScale(zoom_, zoom_));
}

void LayoutCanvas::mousePressEvent(QMouseEvent* event) {
    // Recorded before the base handler runs; a press outside any band clears lastClick_.
    lastClick_ = sectionAt(event->position().toPoint());
    QGraphicsView::mousePressEvent(event);
}

void LayoutCanvas::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Each wheel step multiplies or divides by 1.25 (1.0 to 1.25 to 1.5625), kept from 0.25 to
        // 4 by setZoom.
        setZoom(event->angleDelta().y() > 0 ? zoom_ * 1.25 : zoom_ / 1.25);
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void LayoutCanvas::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasFormat(QLatin1String(kFieldMimeType)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LayoutCanvas::dragMoveEvent(QDragMoveEvent* event) {
    // A move is accepted only over a band, so dropping outside any section is refused.
    if (event->mimeData()->hasFormat(QLatin1String(kFieldMimeType)) && sectionAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void LayoutCanvas::dropEvent(QDropEvent* event) {
    const auto at = sectionAt(event->position().toPoint());
    // The data's first character is a tag and the rest is passed on; fewer than 2 characters are
    // refused. A leading 'M' sets the signal's second argument.
    const QString data = QString::fromUtf8(event->mimeData()->data(QLatin1String(kFieldMimeType)));
    if (!at || data.size() < 2) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop point becomes the last click, so placeFor places the new object where it was
    // dropped.
    lastClick_ = at;
    select(at->first);
    emit fieldDropped(data.mid(1), data.startsWith(QLatin1Char('M')));
}

void LayoutCanvas::onSceneSelection() {
    if (rebuilding_)
        return;
    const auto items = scene()->selectedItems();
    // Only the first selected item counts; anything without a ref clears the selection.
    std::optional<ObjectRef> now = items.isEmpty() ? std::nullopt : refOf(items.front());
    if (now == selected_)
        return;
    selected_ = now;
    emit selectionChanged();
}

}  // namespace designer
