#include "tests/app/access_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>

#include "platform/ui/date_edit.h"
#include "platform/ui/grid.h"

namespace {

QString describe(const QWidget* w) {
    return QStringLiteral("%1 %2 in %3 %4 at %5,%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
             QString::fromLatin1(w->parentWidget()->metaObject()->className()), w->parentWidget()->objectName())
        .arg(w->x())
        .arg(w->y());
}

QString nameOf(QWidget* w) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

// A name that says something: a word, not a symbol or a single letter ("x", "...", "|<").
bool isWord(const QString& text) {
    int letters = 0;
    for (QChar c : text)
        letters += c.isLetter() ? 1 : 0;
    return letters >= 2;
}

bool isEntryField(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget());
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// A button of the program's own, not a part of Qt's composite widgets (a tab bar's scroll arrows, a
// table's corner).
bool isOwnButton(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) && !qobject_cast<QTabBar*>(w->parentWidget()) &&
           !qobject_cast<QAbstractItemView*>(w->parentWidget()) && !w->objectName().startsWith(QLatin1String("qt_"));
}

// Buttons Tab need not reach: a date field's calendar button opens from the field (Alt+Down), an
// option button is reached by the arrow keys from the one of its group that Tab reaches, and the main
// window's speed bar stays out of the Tab chain as Qt keeps it (its buttons repeat commands of the File
// menu).
bool reachedOtherwise(const QWidget* w) {
    if (qobject_cast<const QRadioButton*>(w))
        for (const QRadioButton* option : w->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (option->focusPolicy() & Qt::TabFocus)
                return true;
    return qobject_cast<ui::TDateEdit*>(w->parentWidget()) || (qobject_cast<QToolBar*>(w->parentWidget()) &&
                                                          w->parentWidget()->objectName() == QLatin1String("SpeedBar"));
}

}  // namespace

QStringList accessProblems(QWidget* page) {
    QStringList problems;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const QString name = nameOf(w);
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            if (qobject_cast<QComboBox*>(view->parentWidget()) || view->inherits("QHeaderView"))
                continue;
            if (name.isEmpty())
                problems << QStringLiteral("%1: a list with no name").arg(describe(w));
            auto* grid = qobject_cast<ui::TDBGrid*>(w);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            QAccessibleTableInterface* table = accessible ? accessible->tableInterface() : nullptr;
            if (grid && table && grid->horizontalHeader()->isHidden()) {
                const QStringList fields = grid->tableModel()->columns();
                for (int c = 0; c < table->columnCount() && c < fields.size(); ++c)
                    if (table->columnDescription(c) == fields[c])
                        problems << QStringLiteral("%1: column %2 reads as its field \"%3\"")
                                        .arg(describe(w))
                                        .arg(c)
                                        .arg(fields[c]);
            }
        } else if (isOwnButton(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            if (!isWord(name))
                problems << QStringLiteral("%1 \"%2\": named \"%3\", which says nothing of what it does")
                                .arg(describe(w), button->text(), name);
            if (!(w->focusPolicy() & Qt::TabFocus) && !reachedOtherwise(w))
                problems << QStringLiteral("%1 \"%2\": no key reaches it").arg(describe(w), name);
        } else if (isEntryField(w)) {
            if (name.isEmpty())
                problems << QStringLiteral("%1: a field with no name").arg(describe(w));
            else if (auto* combo = qobject_cast<QComboBox*>(w);
                     combo && !combo->currentText().isEmpty() && name == combo->currentText().trimmed() &&
                     w->accessibleName() != name)
                problems << QStringLiteral("%1: named by its value \"%2\"").arg(describe(w), name);
        }
    }
    return problems;
}
