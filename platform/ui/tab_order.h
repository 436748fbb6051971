#pragma once
// Tab takes a window's controls in the order they are laid out: down each column of a form, the
// columns and rows of a grid in reading order, the tab bar of a page control before its pages, a
// container's controls where the container lies. Widgets are created in whatever order the code finds
// handy, and Qt's Tab follows the order of creation; a window calls this once its layout is built.
// Controls outside every layout keep their places in the chain.

class QWidget;

namespace ui {

void tabInLayoutOrder(QWidget* window);

}  // namespace ui
