#include "platform/ui/mdi.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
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

}  // namespace

MdiHost::MdiHost(QMainWindow* window, QMdiArea* area)
    : QObject(window), window_(window), area_(area), menuBar_(window->menuBar()) {
    connect(area_, &QMdiArea::subWindowActivated, this, [this] { mergeMenus(); });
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
