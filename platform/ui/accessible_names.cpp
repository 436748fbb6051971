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
        // The row's label, also where the field leads a row of its own (an edit with a button after it).
        for (int row = 0; row < form->rowCount(); ++row)
            if (leadsWith(form->itemAt(row, QFormLayout::FieldRole), field))
                return labelled(form->itemAt(row, QFormLayout::LabelRole));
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

// The widgets whose layout items sit in one cell of `grid`: a cell may hold an empty label under a button.
QList<QWidget*> widgetsAt(QGridLayout* grid, int row, int column) {
    QList<QWidget*> widgets;
    for (int i = 0; i < grid->count(); ++i) {
        int r, c, rowSpan, columnSpan;
        grid->getItemPosition(i, &r, &c, &rowSpan, &columnSpan);
        if (r == row && c == column && grid->itemAt(i)->widget())
            widgets << grid->itemAt(i)->widget();
    }
    return widgets;
}

QString withoutAccelerator(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.trimmed();
}

// What stands in for a caption where `field` has no label: a button with a caption just before it in
// its row (the "E-Mail" button beside the address it writes to), or the field just above it in its
// column, whose caption it continues (the second line of an address). `above` is set to that field.
QString buttonBefore(QLayout* layout, QWidget* field, QWidget** above) {
    if (!layout)
        return {};
    for (int i = 0; i < layout->count(); ++i) {
        if (!leadsWith(layout->itemAt(i), field))
            continue;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            if (column > 0)
                for (QWidget* w : widgetsAt(grid, row, column - 1))
                    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty())
                        return withoutAccelerator(button->text());
            if (row > 0)
                for (QWidget* w : widgetsAt(grid, row - 1, column))
                    if (isEntryField(w))
                        *above = w;
            return {};
        }
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            int row;
            QFormLayout::ItemRole role;
            form->getItemPosition(i, &row, &role);
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            if (auto* button = qobject_cast<QAbstractButton*>(label ? label->widget() : nullptr);
                button && !button->text().isEmpty())
                return withoutAccelerator(button->text());
            QLayoutItem* previous = row > 0 ? form->itemAt(row - 1, QFormLayout::FieldRole) : nullptr;
            if (previous && previous->widget() && isEntryField(previous->widget()))
                *above = previous->widget();
            return {};
        }
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            QWidget* before = i > 0 ? box->itemAt(i - 1)->widget() : nullptr;
            if (auto* button = qobject_cast<QAbstractButton*>(before);
                button && !button->text().isEmpty() && box->direction() == QBoxLayout::LeftToRight)
                return withoutAccelerator(button->text());
            if (before && isEntryField(before) && box->direction() == QBoxLayout::TopToBottom)
                *above = before;
        }
        return {};
    }
    for (int i = 0; i < layout->count(); ++i) {
        const QString caption = buttonBefore(layout->itemAt(i)->layout(), field, above);
        if (!caption.isEmpty() || *above)
            return caption;
    }
    return {};
}

struct Caption {
    QString text;
    int line = 1;
};

// The caption `field` is known by from where it sits, with its line number when it continues the
// field above it; empty when nothing around it gives one.
Caption captionOf(QWidget* field, int depth = 0) {
    QWidget* parent = field->parentWidget();
    if (!parent || depth > 20)
        return {};
    if (QLabel* label = labelBefore(parent->layout(), field))
        return {withoutAccelerator(label->text()), 1};
    QWidget* above = nullptr;
    const QString button = buttonBefore(parent->layout(), field, &above);
    if (!button.isEmpty())
        return {button, 1};
    if (above) {
        Caption caption = captionOf(above, depth + 1);
        if (caption.text.isEmpty() && !above->accessibleName().isEmpty())
            caption = {above->accessibleName(), 1};
        if (caption.text.endsWith(QLatin1Char(':')))
            caption.text.chop(1);
        if (!caption.text.isEmpty())
            return {caption.text, caption.line + 1};
    }
    return {};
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
    if (!label) {
        const Caption caption = captionOf(widget);
        if (!caption.text.isEmpty())
            widget->setAccessibleName(caption.line == 1
                                          ? caption.text
                                          : QStringLiteral("%1 %2").arg(caption.text).arg(caption.line));
        return;
    }
    if (!label->buddy())
        label->setBuddy(widget);
    if (label->buddy() != widget || label->parentWidget() != widget->parentWidget())
        widget->setAccessibleName(withoutAccelerator(label->text()));
}

void installAccessibleNames(QObject* owner) {
    qApp->installEventFilter(new Watcher(owner));
}

}  // namespace ui
