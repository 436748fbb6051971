#include "reports/child_forms.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace reports {

QMdiSubWindow* frameOf(const QWidget* form) {
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

void showChildForm(QWidget* owner, QWidget* form) {
    QMdiArea* area = qobject_cast<QMdiArea*>(owner);
    if (!area && owner)
        area = owner->findChild<QMdiArea*>();
    if (area) {
        QMdiSubWindow* frame = area->addSubWindow(form);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        area->setActiveSubWindow(frame);
        return;
    }
    form->setParent(owner, Qt::Window);
    form->show();
}

}  // namespace reports
