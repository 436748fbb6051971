#pragma once
// The main window's multiple-document area: child windows, the window list, cascade, arrange icons,
// close all, and menu merging. A child may carry menus of its own, each with a group number; while the
// child is active its menus take the place of the main menus of the same group and the others are
// placed between them by group (File 0, Edit 1, Window 3, Help 4).

#include <QList>
#include <QObject>
#include <QPointer>

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QSize;
class QWidget;

namespace ui {

enum MenuGroup : int { mgFile = 0, mgEdit = 1, mgWindow = 3, mgHelp = 4 };

struct GroupedMenu {
    int group = 0;
    QMenu* menu = nullptr;
};

// Places a form's child-window frame (the form itself when it has none) at the top left of its parent
// with `size`, grown to the least its controls need so that none is squeezed below its text, and no
// larger than the main window's area: a form that needs more room than the area has scrolls inside
// its window (see scrollContents).
void placeFrame(QWidget* form, const QSize& size);

// Moves the form's layout, with every control it places, into a scroll area that fills the form, so
// the form can be made smaller than its controls need. Once per form; a form without a layout is
// left alone.
void scrollContents(QWidget* form);

// The frame `form` is shown in (the form itself when it has none), or null when the form is gone or its
// frame has closed and left the area. A record window hides the list it was opened from and shows it
// again as it closes; Close All may have closed that list first.
QWidget* openFrameOf(QWidget* form);

class MdiHost : public QObject {
    Q_OBJECT
public:
    // Works on `window`'s menu bar and `area`; owned by `window`.
    MdiHost(QMainWindow* window, QMdiArea* area);

    // The main window's own menus, in any order.
    void setMainMenus(const QList<GroupedMenu>& menus);
    // A child form's menus, merged while it is active; they belong to the form.
    static void setChildMenus(QWidget* form, const QList<GroupedMenu>& menus);

    // Shows `form` as an MDI child (the area takes ownership); it is deleted when closed. Any child of the
    // area, however it was added, loses its frame and its window-list entry when its form closes itself.
    QMdiSubWindow* addChild(QWidget* form);
    // The child window holding a form of that object name, if any.
    QMdiSubWindow* findChild(const QString& objectName) const;
    QList<QWidget*> childForms() const;

    void cascade();
    void tile();
    // Lines the minimised children up along the bottom edge of the area.
    void arrangeIcons();
    // Closes every child; a child that refuses stays open. True when none is left.
    bool closeAll();

    // Fills `menu` with the window commands and, after a separator, one checkable entry per child.
    void attachWindowMenu(QMenu* menu);

    // Rebuilds the menu bar from the main menus and the active child's.
    void mergeMenus();
    QList<QMenu*> mergedMenus() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillWindowMenu(QMenu* menu);

    QMainWindow* window_;
    QMdiArea* area_;
    // Only compared with: the filter also sees the viewport's last events while the area is destroyed.
    const QObject* viewport_;
    QPointer<QMenuBar> menuBar_;
    QList<GroupedMenu> mainMenus_;
};

}  // namespace ui
