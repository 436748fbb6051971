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

const char* const kChildMenus = "vkChildMenus";

QList<GroupedMenu> menusOf(QWidget* form) {
    QList<GroupedMenu> menus;
    if (!form) return menus;
    const QVariantList stored = form->property(kChildMenus).toList();
    for (const QVariant& entry : stored) {
        const QVariantList pair = entry.toList();
        if (pair.size() != 2) continue;
        auto* menu = qobject_cast<QMenu*>(pair[1].value<QObject*>());
        if (menu) menus.append({pair[0].toInt(), menu});
    }
    return menus;
}

}  // namespace

MdiHost::MdiHost(QMainWindow* window, QMdiArea* area) : QObject(window), window_(window), area_(area) {
    connect(area_, &QMdiArea::subWindowActivated, this, [this] { mergeMenus(); });
}

void MdiHost::setMainMenus(const QList<GroupedMenu>& menus) {
    mainMenus_ = menus;
    mergeMenus();
}

void MdiHost::setChildMenus(QWidget* form, const QList<GroupedMenu>& menus) {
    QVariantList stored;
    for (const auto& m : menus) stored.append(QVariant(QVariantList{m.group, QVariant::fromValue<QObject*>(m.menu)}));
    form->setProperty(kChildMenus, stored);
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
        if (sub->widget() && sub->widget()->objectName() == objectName) return sub;
    return nullptr;
}

QList<QWidget*> MdiHost::childForms() const {
    QList<QWidget*> forms;
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (sub->widget()) forms.append(sub->widget());
    return forms;
}

void MdiHost::cascade() { area_->cascadeSubWindows(); }
void MdiHost::tile() { area_->tileSubWindows(); }

void MdiHost::arrangeIcons() {
    int x = 0;
    const int bottom = area_->viewport()->height();
    for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized()) continue;
        const QSize size = sub->size();
        if (x > 0 && x + size.width() > area_->viewport()->width()) x = 0;
        sub->move(x, std::max(0, bottom - size.height()));
        x += size.width();
    }
}

bool MdiHost::closeAll() {
    for (QMdiSubWindow* sub : area_->subWindowList()) sub->close();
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
    if (!subs.isEmpty()) menu->addSeparator();
    int number = 1;
    for (QMdiSubWindow* sub : subs) {
        const QString title = sub->windowTitle().isEmpty() && sub->widget() ? sub->widget()->windowTitle()
                                                                            : sub->windowTitle();
        QAction* entry = menu->addAction(
            number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title) : QStringLiteral("%1 %2").arg(number).arg(title));
        ++number;
        entry->setCheckable(true);
        entry->setChecked(sub == area_->activeSubWindow());
        QPointer<QMdiSubWindow> target(sub);
        connect(entry, &QAction::triggered, this, [this, target] {
            if (!target) return;
            if (target->isMinimized()) target->showNormal();
            area_->setActiveSubWindow(target);
        });
    }
}

QList<QMenu*> MdiHost::mergedMenus() const {
    QList<GroupedMenu> merged;
    QMdiSubWindow* active = area_->activeSubWindow();
    const QList<GroupedMenu> child = active ? menusOf(active->widget()) : QList<GroupedMenu>{};
    auto childHas = [&](int group) {
        return std::any_of(child.begin(), child.end(), [&](const GroupedMenu& m) { return m.group == group; });
    };
    for (const auto& m : mainMenus_)
        if (!childHas(m.group)) merged.append(m);
    merged.append(child);
    // Stable: within a group, main menus first, then each side's own order.
    std::stable_sort(merged.begin(), merged.end(), [](const GroupedMenu& a, const GroupedMenu& b) { return a.group < b.group; });
    QList<QMenu*> menus;
    for (const auto& m : merged) menus.append(m.menu);
    return menus;
}

void MdiHost::mergeMenus() {
    QMenuBar* bar = window_->menuBar();
    for (QAction* action : bar->actions()) bar->removeAction(action);
    for (QMenu* menu : mergedMenus()) bar->addAction(menu->menuAction());
}

}  // namespace ui
