#pragma once
// The row of buttons a dialog ends with, pushed to its right edge.

#include <initializer_list>

class QHBoxLayout;
class QWidget;

namespace ui {

QHBoxLayout* rightAlignedButtons(std::initializer_list<QWidget*> buttons);

}  // namespace ui
