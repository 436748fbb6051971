#include "platform/ui/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace ui {
namespace {

bool belongsTo(QWidget* target, QWidget* window) {
    return target && window && (target == window || window->isAncestorOf(target));
}

}  // namespace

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
