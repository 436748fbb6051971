#include "platform/ui/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTextEdit>
#include <QToolButton>

#include "platform/ui/messages_asked.h"

namespace ui {
namespace {

bool belongsTo(QWidget* target, QWidget* window) {
    return target && window && (target == window || window->isAncestorOf(target));
}

// The button a dialog presses for Enter: its default push button, as QDialog finds it.
QAbstractButton* defaultButton(QDialog* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible())
            return b;
    return nullptr;
}

bool isEnter(const QKeyEvent* key) {
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

class EscapePress : public QObject {
public:
    EscapePress(QWidget* window, QAbstractButton* button) : QObject(window), button_(button) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !button_ ||
            !button_->isEnabled() || !button_->isVisible())
            return false;
        button_->click();
        return true;
    }

private:
    QPointer<QAbstractButton> button_;
};

}  // namespace

void pressOnEscape(QWidget* window, QAbstractButton* button) {
    new EscapePress(window, button);
}

void CommitBeforeActing::install() {
    static CommitBeforeActing* installed = nullptr;
    if (installed)
        return;
    installed = new CommitBeforeActing(qApp);
    qApp->installEventFilter(installed);
}

bool CommitBeforeActing::eventFilter(QObject* watched, QEvent* event) {
    QAbstractButton* button = nullptr;
    if (event->type() == QEvent::Shortcut) {
        // An ambiguous key only moves the focus, which stores the field by itself.
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        button = qobject_cast<QAbstractButton*>(watched);
    } else if (event->type() == QEvent::KeyPress) {
        // Enter reaches the dialog after the focused control passed it on.
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && isEnter(static_cast<QKeyEvent*>(event)))
            button = defaultButton(dialog);
    }
    // A button a click does not focus leaves the focus where it is, whichever way it is pressed.
    if (!button || !button->isEnabled() || !button->isVisible() || !(button->focusPolicy() & Qt::ClickFocus))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == button || focus->window() != button->window())
        return false;
    const unsigned asked = messagesAsked();
    button->setFocus(Qt::ShortcutFocusReason);
    return QApplication::focusWidget() != button || messagesAsked() != asked;
}

void EnterPressesButtons::install() {
    static EnterPressesButtons* installed = nullptr;
    if (installed)
        return;
    installed = new EnterPressesButtons(qApp);
    qApp->installEventFilter(installed);
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isEnter(static_cast<QKeyEvent*>(event)))
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)))
        return false;
    // A dialog's buttons already take Enter (and a tool button there leaves it to the default button);
    // a key on its way up from a focused child is not this button's.
    if (qobject_cast<QDialog*>(button->window()) || button != QApplication::focusWidget() ||
        !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

EnterAsTab* EnterAsTab::install(QWidget* window) {
    return new EnterAsTab(window);
}

EnterAsTab::EnterAsTab(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

void EnterAsTab::except(QWidget* widget) {
    exceptions_.append(widget);
}

bool EnterAsTab::keepsEnter(QWidget* target) const {
    for (QWidget* w = target; w && w != window_; w = w->parentWidget()) {
        if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            return true;
        if (qobject_cast<QAbstractItemView*>(w))
            return true;
        for (const auto& e : exceptions_)
            if (e == w)
                return true;
    }
    return qobject_cast<QPushButton*>(target) || qobject_cast<QToolButton*>(target);
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // A popup (an open combo list, the calendar) belongs to another top-level window and keeps Enter.
    if (!belongsTo(target, window_) || keepsEnter(target))
        return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &tab);
    return true;
}

AltOnlyLetters* AltOnlyLetters::install(QWidget* window) {
    return new AltOnlyLetters(window);
}

AltOnlyLetters::AltOnlyLetters(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

bool AltOnlyLetters::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    const QString text = key->text();
    if (text.size() != 1 || !text.at(0).isLetterOrNumber())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (!belongsTo(target, window_))
        return false;
    // Buttons would take a plain letter as their own; only Alt may press them here.
    return qobject_cast<QAbstractButton*>(target) != nullptr;
}

}  // namespace ui
