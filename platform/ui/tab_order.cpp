#include "platform/ui/tab_order.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace ui {
namespace {

class TabWalk {
public:
    QList<QWidget*> stops;

    void widget(QWidget* w) {
        if (!w || w->isWindow())
            return;
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            stop(tabs->tabBar());
            for (int i = 0; i < tabs->count(); ++i)
                widget(tabs->widget(i));
            return;
        }
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
            widget(scroll->widget());
            return;
        }
        if (auto* splitter = qobject_cast<QSplitter*>(w)) {
            for (int i = 0; i < splitter->count(); ++i)
                widget(splitter->widget(i));
            return;
        }
        // A control made of parts (a date edit, a combo box, a grid) is one stop.
        const bool control = w->focusProxy() || qobject_cast<QAbstractScrollArea*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                             !w->layout();
        if (control)
            stop(w);
        else
            layout(w->layout());
    }

    void layout(QLayout* l) {
        if (auto* form = qobject_cast<QFormLayout*>(l)) {
            for (int r = 0; r < form->rowCount(); ++r)
                for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole})
                    item(form->itemAt(r, role));
            return;
        }
        if (auto* grid = qobject_cast<QGridLayout*>(l)) {
            QList<QLayoutItem*> seen;
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c)
                    if (QLayoutItem* i = grid->itemAtPosition(r, c); i && !seen.contains(i)) {
                        seen << i;
                        item(i);
                    }
            return;
        }
        for (int i = 0; l && i < l->count(); ++i)
            item(l->itemAt(i));
    }

private:
    void item(QLayoutItem* i) {
        if (!i)
            return;
        if (i->widget())
            widget(i->widget());
        else if (i->layout())
            layout(i->layout());
    }

    void stop(QWidget* w) {
        QWidget* target = w;
        while (target->focusProxy())
            target = target->focusProxy();
        if ((target->focusPolicy() & Qt::TabFocus) && !stops.contains(w))
            stops << w;
    }
};

}  // namespace

void tabInLayoutOrder(QWidget* window) {
    TabWalk walk;
    walk.layout(window->layout());
    for (int i = 0; i + 1 < walk.stops.size(); ++i)
        QWidget::setTabOrder(walk.stops[i], walk.stops[i + 1]);
}

}  // namespace ui
