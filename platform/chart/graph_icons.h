#pragma once
// The glyphs of the graph window's toolbar buttons, drawn here so that no image file ships with them.

#include <QIcon>
#include <QString>

namespace chart {

// The glyph of the toolbar button named `name` ("Copy To Clipboard", "Move To Next Record", ...); a
// null icon for a name without one.
QIcon toolbarGlyph(const QString& name);

}  // namespace chart
