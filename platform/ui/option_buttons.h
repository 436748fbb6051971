#pragma once
// Option buttons that switch a view act when one becomes checked, however that happens: a click, the
// arrow keys moving through the group, an accessibility tool's toggle, or the program checking it. A
// click handler alone misses the last two, and the view then no longer matches the checked button.
// A handler that checks a button of its own group itself should do so under a QSignalBlocker.

#include <QAbstractButton>
#include <QButtonGroup>
#include <utility>

namespace ui {

// Calls `handler()` each time `button` becomes checked; `context` ends the connection.
template <class Handler>
void onChecked(QAbstractButton* button, QObject* context, Handler handler) {
    QObject::connect(button, &QAbstractButton::toggled, context,
                     [handler = std::move(handler)](bool checked) {
                         if (checked)
                             handler();
                     });
}

// Calls `handler(id)` each time a button of `group` becomes checked.
template <class Handler>
void onChecked(QButtonGroup* group, QObject* context, Handler handler) {
    QObject::connect(group, &QButtonGroup::idToggled, context,
                     [handler = std::move(handler)](int id, bool checked) {
                         if (checked)
                             handler(id);
                     });
}

}  // namespace ui
