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

#include <QObject>
#include <QPointer>
#include <QSet>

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
