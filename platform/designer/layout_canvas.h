#pragma once
// The report's page as the designer draws it: each section of each area as a band the width of the
// printable page, with the section's objects placed in it. Objects are moved with the mouse and sized
// by dragging their lower right corner; every change goes straight into the document's definition.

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

signals:
    void selectionChanged();
    void changed();

private:
    void onSceneSelection();

    DesignerDocument& document_;
    std::optional<ObjectRef> selected_;
    bool rebuilding_ = false;
};

// What the designer writes on an object so that its role shows: the text, "{Tasks.WO_NUM}",
// "Sum of {POItem.PRICE}", "Page N of M", ...
QString objectCaption(const report::ReportObject& object);

}  // namespace designer
