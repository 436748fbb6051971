#include "platform/ui/answer_first.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

namespace ui {
namespace {

struct OpenMessage {
    QPointer<QWidget> owner;
};

QList<OpenMessage>& openMessages() {
    static QList<OpenMessage> open;
    return open;
}

// A button is pressed "a moment later" (QAbstractButton::animateClick, which an assistive tool's
// press and an access key use) by a timer of its own that repeats until the click is done: a
// timer event swallowed here comes round again, and the click follows the answer.
class AnswerFirst : public QObject {
public:
    using QObject::QObject;

    static void install() {
        static AnswerFirst* installed = nullptr;
        if (installed || !qApp)
            return;
        installed = new AnswerFirst(qApp);
        qApp->installEventFilter(installed);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (openMessages().isEmpty() || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Timer) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            return button && button->isDown() && !insideTheMessage(button);
        }
        if (event->type() == QEvent::Close && messageOpenIn(widget)) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    // The message's own buttons (and those of a dialog the message opened) answer it.
    static bool insideTheMessage(const QWidget* button) {
        const QWidget* window = button->window();
        return qobject_cast<const QMessageBox*>(window) || window == QApplication::activeModalWidget();
    }
};

}  // namespace

MessageScope::MessageScope(QWidget* owner) {
    AnswerFirst::install();
    openMessages().append({owner});
}

MessageScope::~MessageScope() {
    openMessages().removeLast();
}

bool messageOpen() {
    return !openMessages().isEmpty();
}

bool messageOpenIn(const QWidget* window) {
    if (!window)
        return false;
    // Owners are walked up across windows too: the window that owns a dialog holds its messages.
    for (const OpenMessage& message : openMessages())
        for (const QWidget* w = message.owner; w; w = w->parentWidget())
            if (w == window)
                return true;
    return false;
}

}  // namespace ui
