#include "platform/ui/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "platform/ui/date_edit.h"

namespace ui {
namespace {

bool isEntryField(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w))
        // The edit inside a combo or spin box is named through its owner.
        return !qobject_cast<const QComboBox*>(w->parentWidget()) &&
               !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const TDateEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

QLabel* labelled(QLayoutItem* item) {
    QLabel* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label && !label->text().isEmpty() ? label : nullptr;
}

// True when `item` is `field`, or an inner layout that starts with it (an edit with its button beside it).
bool leadsWith(QLayoutItem* item, QWidget* field) {
    if (!item)
        return false;
    if (item->widget())
        return item->widget() == field;
    QLayout* inner = item->layout();
    return inner && inner->count() > 0 && leadsWith(inner->itemAt(0), field);
}

// The label placed just before `field` in `layout` or one of its inner layouts, or null.
QLabel* labelBefore(QLayout* layout, QWidget* field) {
    if (!layout)
        return nullptr;
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            return label;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (!leadsWith(layout->itemAt(i), field))
            continue;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            return column > 0 ? labelled(grid->itemAtPosition(row, column - 1)) : nullptr;
        }
        if (qobject_cast<QBoxLayout*>(layout))
            return i > 0 ? labelled(layout->itemAt(i - 1)) : nullptr;
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLabel* label = labelBefore(layout->itemAt(i)->layout(), field))
            return label;
    return nullptr;
}

// The label whose buddy `field` is, among the labels beside it.
QLabel* labelOf(QWidget* field) {
    const QWidget* parent = field->parentWidget();
    if (!parent)
        return nullptr;
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == field)
            return label;
    return nullptr;
}

bool hasBuddyLabel(QWidget* field) {
    return labelOf(field) != nullptr;
}

QString withoutAccelerator(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.trimmed();
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // On each showing rather than at the polish: a widget may be polished before it is laid out.
        if (event->type() == QEvent::Show && watched->isWidgetType())
            nameByLabel(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void nameByLabel(QWidget* widget) {
    if (!widget->accessibleName().isEmpty())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty() && !button->icon().isNull() && !button->toolTip().isEmpty())
            button->setAccessibleName(withoutAccelerator(button->toolTip()));
        else if (button->objectName() == QLatin1String("qt_toolbar_ext_button"))
            button->setAccessibleName(QStringLiteral("More commands"));  // a tool bar's overflow arrow
        return;
    }
    if (!isEntryField(widget) || hasBuddyLabel(widget) || !widget->parentWidget())
        return;
    if (auto* date = qobject_cast<TDateEdit*>(widget->parentWidget())) {
        // The edit inside a date field answers for the field: named as the field is, or by its label.
        nameByLabel(date);
        QString name = date->accessibleName();
        if (name.isEmpty())
            if (QLabel* label = labelOf(date))
                name = withoutAccelerator(label->text());
        if (!name.isEmpty())
            widget->setAccessibleName(name);
        return;
    }
    QLabel* label = labelBefore(widget->parentWidget()->layout(), widget);
    if (!label)
        return;
    if (!label->buddy())
        label->setBuddy(widget);
    if (label->buddy() != widget || label->parentWidget() != widget->parentWidget())
        widget->setAccessibleName(withoutAccelerator(label->text()));
}

void installAccessibleNames(QObject* owner) {
    qApp->installEventFilter(new Watcher(owner));
}

}  // namespace ui
