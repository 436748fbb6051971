#include "platform/ui/button_row.h"

#include <QHBoxLayout>
#include <QWidget>

namespace ui {

QHBoxLayout* rightAlignedButtons(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* button : buttons)
        row->addWidget(button);
    return row;
}

}  // namespace ui
