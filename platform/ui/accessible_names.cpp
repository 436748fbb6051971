#include "platform/ui/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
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

bool hasLetter(const QString& text) {
    for (QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// The widget laid out just before `w` in `layout` or one of its inner layouts (the cell to its left in
// a grid), or null.
QWidget* widgetBefore(QLayout* layout, QWidget* w) {
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i)->widget() != w)
            continue;
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QLayoutItem* left = column > 0 ? grid->itemAtPosition(row, column - 1) : nullptr;
            return left ? left->widget() : nullptr;
        }
        if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            int row;
            QFormLayout::ItemRole role;
            form->getItemPosition(i, &row, &role);
            QLayoutItem* label = role == QFormLayout::FieldRole ? form->itemAt(row, QFormLayout::LabelRole) : nullptr;
            return label ? label->widget() : nullptr;
        }
        return i > 0 ? layout->itemAt(i - 1)->widget() : nullptr;
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* before = widgetBefore(layout->itemAt(i)->layout(), w))
            return before;
    return nullptr;
}

// The page or group `w` sits in: the text of its tab, or the title of its group box; empty when it sits
// in neither below its window.
QString enclosingCaption(const QWidget* w) {
    for (const QWidget* child = w, *parent = w->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        if (auto* group = qobject_cast<const QGroupBox*>(parent); group && !group->title().isEmpty())
            return withoutAccelerator(group->title());
        if (auto* tabs = qobject_cast<const QTabWidget*>(parent ? parent->parentWidget() : nullptr);
            tabs && qobject_cast<const QStackedWidget*>(parent)) {
            const int index = tabs->indexOf(const_cast<QWidget*>(child));
            if (index >= 0)
                return withoutAccelerator(tabs->tabText(index));
        }
    }
    return {};
}

// True when `w` is the only widget of its kind (entry field, list) in the page or group around it, so
// that the page's caption names it.
bool aloneInEnclosure(const QWidget* w, bool (*sameKind)(const QWidget*)) {
    for (const QWidget* child = w, *parent = w->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        const bool page = qobject_cast<const QTabWidget*>(parent->parentWidget()) &&
                          qobject_cast<const QStackedWidget*>(parent);
        if (!page && !(qobject_cast<const QGroupBox*>(parent) && !static_cast<const QGroupBox*>(parent)->title().isEmpty()))
            continue;
        for (const QWidget* other : child->findChildren<QWidget*>())
            if (other != w && sameKind(other))
                return false;
        return true;
    }
    return false;
}

// True when `field` is the one entry field of the form it sits in.
bool aloneInForm(const QWidget* field) {
    const QWidget* form = field;
    while (form->parentWidget() && form->windowTitle().isEmpty())
        form = form->parentWidget();
    for (const QWidget* other : form->findChildren<QWidget*>())
        if (other != field && isEntryField(other))
            return false;
    return form != field;
}

bool isList(const QWidget* w) {
    return qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QComboBox*>(w->parentWidget()) &&
           !w->inherits("QHeaderView") && !w->parentWidget()->inherits("QCalendarWidget");
}

QString withoutColon(QString text) {
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// What a button whose caption is a symbol ("...") does, from the field it serves: the field of a date
// edit, or the field laid out just before it.
void nameSymbolButton(QAbstractButton* button) {
    QWidget* field = qobject_cast<TDateEdit*>(button->parentWidget());
    if (!field && button->parentWidget())
        field = widgetBefore(button->parentWidget()->layout(), button);
    if (field && isEntryField(field)) {
        nameByLabel(field);
        QString name = field->accessibleName();
        if (name.isEmpty())
            if (QLabel* label = labelOf(field))
                name = withoutAccelerator(label->text());
        if (!name.isEmpty()) {
            button->setAccessibleName(QStringLiteral("Choose %1").arg(withoutColon(name)));
            return;
        }
    }
    if (!button->toolTip().isEmpty())
        button->setAccessibleName(withoutAccelerator(button->toolTip()));
}

// A combo box as assistive tools see it. Qt's own reads a combo box's name on Linux as the value it
// holds, whatever name it was given, and leaves the label to a "labelled by" relation that not every
// tool follows; this one reads the name it was given, else its label's text, and the value as value.
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                if (!combo()->accessibleName().isEmpty())
                    return combo()->accessibleName();
                if (QLabel* label = labelOf(combo()))
                    return withoutAccelerator(label->text());
                return combo()->currentText();  // nothing better to go by
            case QAccessible::Value:
                return combo()->isEditable() && combo()->lineEdit() ? combo()->lineEdit()->text()
                                                                     : combo()->currentText();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = combo()->view() && combo()->view()->isVisible();
        s.editable = combo()->isEditable();
        return s;
    }
    // The list it drops down, then the edit of an editable one.
    int childCount() const override { return combo()->isEditable() && combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        return combo()->isEditable() && child->object() == combo()->lineEdit() ? 1 : -1;
    }
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        if (action != QAccessibleActionInterface::showMenuAction() &&
            action != QAccessibleActionInterface::pressAction())
            return;
        if (combo()->view() && combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* comboFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new ComboAccessible(static_cast<QComboBox*>(object));
    return nullptr;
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
        else if (!button->text().isEmpty() && !hasLetter(button->text()))
            nameSymbolButton(button);
        return;
    }
    if (isList(widget)) {
        // The label above the list, else the group or page it fills. A grid with neither is named by its
        // window's caption as that caption reads at the time (grid_accessibility.cpp).
        if (QLabel* label = widget->parentWidget() ? labelBefore(widget->parentWidget()->layout(), widget) : nullptr)
            widget->setAccessibleName(withoutColon(withoutAccelerator(label->text())));
        else if (aloneInEnclosure(widget, isList))
            widget->setAccessibleName(enclosingCaption(widget));
        else if (!widget->inherits("ui::TDBGrid"))
            widget->setAccessibleName(formCaption(widget));
        return;
    }
    if (!isEntryField(widget) || !widget->parentWidget())
        return;
    // A field is named by its label even where the label is tied to it: on Linux's accessibility bus a
    // combo box without a name of its own is read out by the value it holds.
    if (QLabel* own = labelOf(widget)) {
        widget->setAccessibleName(withoutAccelerator(own->text()));
        return;
    }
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
        else if (aloneInEnclosure(widget, isEntryField))
            widget->setAccessibleName(enclosingCaption(widget));  // a memo that fills its page
        else if (aloneInForm(widget))
            widget->setAccessibleName(formCaption(widget));  // the text a window shows and edits
        return;
    }
    if (!label->buddy())
        label->setBuddy(widget);
    widget->setAccessibleName(withoutAccelerator(label->text()));
}

QString formCaption(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    return {};
}

void installAccessibleNames(QObject* owner) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(comboFactory);
        return true;
    }();
    (void)factoryInstalled;
    qApp->installEventFilter(new Watcher(owner));
}

}  // namespace ui
