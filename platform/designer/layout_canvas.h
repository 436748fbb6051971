#pragma once
// The report's page as the designer draws it: each section of each area as a band the width of the
// printable page, with the section's objects placed in it. Objects are moved with the mouse and sized
// by dragging their lower right corner; every change goes straight into the document's definition.

#include <QFontMetricsF>
#include <QGraphicsView>
#include <optional>

#include "platform/designer/designer_document.h"
#include "platform/designer/report_areas.h"

namespace designer {

class LayoutCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit LayoutCanvas(DesignerDocument& document, QWidget* parent = nullptr);
    ~LayoutCanvas() override;

    // Draws the whole report again from the definition, keeping the selection where it still exists.
    void rebuild();
    // The selected object or section; nullopt when nothing is selected.
    std::optional<ObjectRef> selected() const { return selected_; }
    void select(const std::optional<ObjectRef>& ref);
    // The section new objects go into: the selected one (or the selected object's), else the first
    // section of the details; its section is -1 when its area has none yet.
    ObjectRef targetSection() const;

    // Called by the items: an object was moved or sized to `rect` (points, in its section).
    void objectGeometryChanged(const ObjectRef& ref, const QRectF& rect);
    // Called by the items: an object was dragged into another section, its top left corner at `at`.
    void objectMovedToSection(const ObjectRef& ref, const ObjectRef& section, QPointF at);

    // The point (in the section, points) last clicked or dropped on in `section`; nullopt when the last
    // click was elsewhere.
    std::optional<QPointF> placeFor(const ObjectRef& section) const;
    // Where the band of `section` begins in the scene; nullopt when it is not drawn.
    std::optional<QPointF> sectionOrigin(const ObjectRef& section) const;
    // Scale of the page on screen, 1 being 72 points to the inch; kept from 0.25 to 4.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

signals:
    void selectionChanged();
    void changed();
    // A field of the field list was dropped on a section; placeFor gives where.
    void fieldDropped(const QString& formula, bool memo);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void onSceneSelection();
    // The section under a point of the view, and the point in it.
    std::optional<std::pair<ObjectRef, QPointF>> sectionAt(QPoint viewPoint) const;

    DesignerDocument& document_;
    std::optional<ObjectRef> selected_;
    bool rebuilding_ = false;
    std::optional<std::pair<ObjectRef, QPointF>> lastClick_;
    double zoom_ = 1.25;
};

// The drag format of a field of the field list: "M" or "F", then the formula.
inline constexpr char kFieldMimeType[] = "application/x-velkor-report-field";

// What the designer writes on an object so that its role shows: the text, "{Tasks.WO_NUM}",
// "Sum of {POItem.PRICE}", "Page N of M", ...
QString objectCaption(const report::ReportObject& object);
// The caption cut to `width` as the layout draws it: a summary keeps its kind ("Count of", "Sum of")
// and gives up the start of its formula, so that Count and Sum of one field still look different.
QString fittedCaption(const report::ReportObject& object, const QFontMetricsF& metrics, double width);

}  // namespace designer
