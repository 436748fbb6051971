#pragma once
// Keyboard conventions of the program's windows.
//
// Enter as Tab: in dialogs and detail windows, Enter moves the focus to the next control as Tab does.
// It is left alone in multi-line memos, on push buttons (Enter presses them), in grids (some windows
// open the current record on Enter) and in widgets a window names as exceptions.
//
// Alt-only letters: in windows with a grid, a button's underlined letter acts only with Alt held;
// plain letters typed on buttons, check boxes and radio buttons do nothing, and on the grid they feed
// its incremental search.
//
// Commit before acting: a button pressed by its underlined letter, or a dialog's default button pressed
// by Enter, first takes the focus as a click on it would. The field the user was typing in so stores its value (each control stores on leaving)
// before the button's work reads the record. When the field keeps the focus (it refused the value) or a
// message came up while it stored (a wrong date, a value not in a list), the button does not act: the
// user has that to settle first.

#include <QObject>
#include <QPointer>
#include <QSet>

class QAbstractButton;
class QWidget;

namespace ui {

class EnterAsTab : public QObject {
    Q_OBJECT
public:
    // Watches every key press meant for a control of `window`; owned by `window`.
    static EnterAsTab* install(QWidget* window);

    // `widget` (and what lies inside it) keeps its own Enter.
    void except(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EnterAsTab(QWidget* window);
    bool keepsEnter(QWidget* target) const;

    QPointer<QWidget> window_;
    QList<QPointer<QWidget>> exceptions_;
};

// Escape in a window that is not a dialog: when no control of `window` takes the key for itself (an edit
// putting back its typed text, an open list closing), it presses `button`, as Escape presses a dialog's
// Cancel. The watcher is owned by `window`.
void pressOnEscape(QWidget* window, QAbstractButton* button);

class CommitBeforeActing : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application; installed once, at start, and owned by the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

// Enter on a focused push or tool button presses it in every window, as it does in dialogs. Without
// this, a window that is not a dialog lets the key travel on to the button's parents, where Enter as
// Tab turns it into a move to the next control.
class EnterPressesButtons : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application; installed once, at start, and owned by the application.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

class AltOnlyLetters : public QObject {
    Q_OBJECT
public:
    static AltOnlyLetters* install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AltOnlyLetters(QWidget* window);
    QPointer<QWidget> window_;
};

}  // namespace ui
