#pragma once
// While a message is open, the windows behind it wait for its answer. Mouse and keys cannot reach
// them (the box is modal), but an assistive tool's "press" can: the button it presses clicks itself a
// moment later, inside the message's own event loop, where a window's Save or Cancel would run and
// could save, close and delete the window under the question one of its fields is still asking (that
// field's code then goes on in a window that is gone). So while a message is open:
// - a button outside the message that is being pressed that way waits: its click comes once the
//   message is answered;
// - a window that holds the message's owner (the owner's window, its child-window frame, the main
//   window around it) refuses to close.
// The message-box family opens a MessageScope around every message, shown or answered by a test's
// responder, and installs the watcher with the first one.

#include <QList>
#include <QPointer>

class QWidget;

namespace ui {

class MessageScope {
public:
    explicit MessageScope(QWidget* owner);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
};

// Whether a message is open now, and whether one is open whose owner lies in `window`.
bool messageOpen();
bool messageOpenIn(const QWidget* window);

}  // namespace ui
