#include "platform/ui/mdi.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace ui {
namespace {

// A form's own menus, kept beside it; guarded, because the menus die with the form.
class ChildMenus : public QObject {
public:
    explicit ChildMenus(QObject* form) : QObject(form) { setObjectName(QStringLiteral("vkChildMenus")); }
    QList<QPair<int, QPointer<QMenu>>> menus;
};

ChildMenus* childMenus(QWidget* form) {
    return dynamic_cast<ChildMenus*>(
        form->findChild<QObject*>(QStringLiteral("vkChildMenus"), Qt::FindDirectChildrenOnly));
}

QList<GroupedMenu> menusOf(QWidget* form) {
    QList<GroupedMenu> menus;
    if (!form)
        return menus;
    const ChildMenus* own = childMenus(form);
    if (!own)
        return menus;
    for (const auto& [group, menu] : own->menus)
        if (menu)
            menus.append({group, menu.data()});
    return menus;
}

// Ends a frame whose form closed itself (a list's Close, a detail's Save or Cancel) the way the close box
// ends it. Left alone, the frame would only hide with its form: an empty frame that stays in the window
// list and can be activated again. Kept as a child of the frame, so it dies with it.
class SelfClosingForm : public QObject {
public:
    static void watch(QMdiSubWindow* frame) {
        if (!frame || !frame->widget() ||
            frame->findChild<QObject*>(QStringLiteral("vkSelfClosingForm"), Qt::FindDirectChildrenOnly))
            return;
        new SelfClosingForm(frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == frameObject_ && event->type() == QEvent::Close) {
            frameClosing_ = true;  // the close box, Close All or the main window: the frame asks its form
        } else if (watched == formObject_ && event->type() == QEvent::Close) {
            if (formClosed_) {
                // The form has already had its close; the frame now ending must not run it twice.
                event->accept();
                return true;
            }
            if (frameClosing_) {
                frameClosing_ = false;
            } else {
                // The form closes itself. Whether it agreed shows in the hiding that follows at once.
                closeAsked_ = true;
                QTimer::singleShot(0, this, [this] { closeAsked_ = false; });
            }
        } else if (watched == formObject_ && event->type() == QEvent::HideToParent && closeAsked_) {
            closeAsked_ = false;
            formClosed_ = true;
            QTimer::singleShot(0, this, &SelfClosingForm::closeFrame);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit SelfClosingForm(QMdiSubWindow* frame)
        : QObject(frame), frame_(frame), form_(frame->widget()), frameObject_(frame), formObject_(form_) {
        setObjectName(QStringLiteral("vkSelfClosingForm"));
        frame->installEventFilter(this);
        form_->installEventFilter(this);
        // A form deleted outside any close leaves an empty frame just the same.
        connect(form_, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &SelfClosingForm::closeFrame); });
    }

    void closeFrame() {
        if (frame_)
            frame_->close();
    }

    QPointer<QMdiSubWindow> frame_;
    QPointer<QWidget> form_;
    // The filter compares with these: it also sees the events of a frame or form being destroyed, which
    // is then no longer the class a guarded pointer would cast it to.
    const QObject* frameObject_;
    const QObject* formObject_;
    bool frameClosing_ = false;
    bool closeAsked_ = false;
    bool formClosed_ = false;
};

}  // namespace

QWidget* openFrameOf(QWidget* form) {
    if (!form)
        return nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    if (!sub)
        return form;
    return sub->mdiArea() && sub->mdiArea()->subWindowList().contains(sub) ? sub : nullptr;
}

void scrollContents(QWidget* form) {
    QLayout* layout = form->layout();
    if (!layout || form->findChild<QScrollArea*>(QStringLiteral("vkScrolledContents"), Qt::FindDirectChildrenOnly))
        return;
    QPointer<QWidget> focus = QApplication::focusWidget();
    auto* scroll = new QScrollArea(form);
    scroll->setObjectName(QStringLiteral("vkScrolledContents"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* contents = new QWidget;
    // The layout moves with every control it places, in its order, so Tab still follows the layout.
    contents->setLayout(layout);
    scroll->setWidget(contents);
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scroll->show();
    if (focus && form->isAncestorOf(focus))
        focus->setFocus();
}

void placeFrame(QWidget* form, const QSize& size) {
    auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    QWidget* area = frame ? frame->parentWidget() : nullptr;
    if (!frame || !area || area->size().isEmpty()) {
        QWidget* window = frame ? static_cast<QWidget*>(frame) : form;
        window->setGeometry(QRect(QPoint(0, 0), size.expandedTo(window->minimumSizeHint())));
        return;
    }
    // Wholly inside the area: what does not fit scrolls inside the window, where every control can
    // still be reached, rather than lying off screen.
    const QSize room = area->size();
    const QSize wanted = size.expandedTo(frame->minimumSizeHint());
    if (wanted.width() > room.width() || wanted.height() > room.height()) {
        scrollContents(form);
        form->updateGeometry();  // the frame measures the form anew, not as it was
        if (frame->layout())
            frame->layout()->invalidate();
    }
    frame->setGeometry(QRect(QPoint(0, 0), wanted.boundedTo(room).expandedTo(frame->minimumSizeHint())));
}

MdiHost::MdiHost(QMainWindow* window, QMdiArea* area)
    : QObject(window),
      window_(window),
      area_(area),
      viewport_(area->viewport()),
      menuBar_(window->menuBar()) {
    connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* frame) {
        SelfClosingForm::watch(frame);
        mergeMenus();
    });
    // Modules add their windows to the area directly; each new frame is looked at once its form is in.
    area_->viewport()->installEventFilter(this);
}

bool MdiHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::ChildAdded) {
        QPointer<QObject> added = static_cast<QChildEvent*>(event)->child();
        QTimer::singleShot(0, this,
                           [added] { SelfClosingForm::watch(qobject_cast<QMdiSubWindow*>(added.data())); });
    }
    return QObject::eventFilter(watched, event);
}

void MdiHost::setMainMenus(const QList<GroupedMenu>& menus) {
    mainMenus_ = menus;
    mergeMenus();
}

void MdiHost::setChildMenus(QWidget* form, const QList<GroupedMenu>& menus) {
    ChildMenus* own = childMenus(form);
    if (!own)
        own = new ChildMenus(form);
    own->menus.clear();
    for (const auto& m : menus)
        own->menus.append({m.group, QPointer<QMenu>(m.menu)});
}

QMdiSubWindow* MdiHost::addChild(QWidget* form) {
    QMdiSubWindow* sub = area_->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    form->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area_->setActiveSubWindow(sub);
    return sub;
}

QMdiSubWindow* MdiHost::findChild(const QString& objectName) const {
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == objectName)
            return sub;
    return nullptr;
}

QList<QWidget*> MdiHost::childForms() const {
    QList<QWidget*> forms;
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (sub->widget())
            forms.append(sub->widget());
    return forms;
}

void MdiHost::cascade() {
    area_->cascadeSubWindows();
}
void MdiHost::tile() {
    area_->tileSubWindows();
}

void MdiHost::arrangeIcons() {
    int x = 0;
    const int bottom = area_->viewport()->height();
    for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        if (x > 0 && x + size.width() > area_->viewport()->width())
            x = 0;
        sub->move(x, std::max(0, bottom - size.height()));
        x += size.width();
    }
}

bool MdiHost::closeAll() {
    for (QMdiSubWindow* sub : area_->subWindowList())
        sub->close();
    return area_->subWindowList().isEmpty();
}

void MdiHost::attachWindowMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillWindowMenu(menu); });
    fillWindowMenu(menu);
}

void MdiHost::fillWindowMenu(QMenu* menu) {
    menu->clear();
    menu->addAction(QStringLiteral("&Cascade"), this, &MdiHost::cascade);
    menu->addAction(QStringLiteral("&Tile"), this, &MdiHost::tile);
    menu->addAction(QStringLiteral("&Arrange Icons"), this, &MdiHost::arrangeIcons);
    menu->addAction(QStringLiteral("C&lose All"), this, [this] { closeAll(); });
    const auto subs = area_->subWindowList(QMdiArea::CreationOrder);
    if (!subs.isEmpty())
        menu->addSeparator();
    int number = 1;
    for (QMdiSubWindow* sub : subs) {
        const QString title =
            sub->windowTitle().isEmpty() && sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        QAction* entry = menu->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                                     : QStringLiteral("%1 %2").arg(number).arg(title));
        ++number;
        entry->setCheckable(true);
        entry->setChecked(sub == area_->activeSubWindow());
        QPointer<QMdiSubWindow> target(sub);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            area_->setActiveSubWindow(target);
        });
    }
}

QList<QMenu*> MdiHost::mergedMenus() const {
    QList<GroupedMenu> merged;
    QMdiSubWindow* active = area_->activeSubWindow();
    const QList<GroupedMenu> child = active ? menusOf(active->widget()) : QList<GroupedMenu>{};
    auto childHas = [&](int group) {
        return std::any_of(child.begin(), child.end(),
                           [&](const GroupedMenu& m) { return m.group == group; });
    };
    for (const auto& m : mainMenus_)
        if (!childHas(m.group))
            merged.append(m);
    merged.append(child);
    // Stable: within a group, main menus first, then each side's own order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const GroupedMenu& a, const GroupedMenu& b) { return a.group < b.group; });
    QList<QMenu*> menus;
    for (const auto& m : merged)
        menus.append(m.menu);
    return menus;
}

void MdiHost::mergeMenus() {
    // The bar may be gone already while the main window is being torn down.
    QMenuBar* bar = menuBar_.data();
    if (!bar)
        return;
    for (QAction* action : bar->actions())
        bar->removeAction(action);
    for (QMenu* menu : mergedMenus())
        bar->addAction(menu->menuAction());
}

}  // namespace ui
