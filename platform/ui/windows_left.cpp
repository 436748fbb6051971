#include "platform/ui/windows_left.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace ui {

void deleteWindowsLeft() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> left;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parent())
            left << window;
    // A window may own another window of this list and take it with it: the pointer is cleared then.
    for (const QPointer<QWidget>& window : left)
        delete window.data();
}

}  // namespace ui
