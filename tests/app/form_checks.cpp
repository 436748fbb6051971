#include "tests/app/form_checks.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "tests/app/access_checks.h"

namespace {

// An edit of its own, not the one inside a combo box or spin box.
bool isOwnEdit(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
           !qobject_cast<QComboBox*>(w->parentWidget());
}

QString describe(const QWidget* w, const QString& text) {
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

// The visible controls of `form` drawn smaller than they need for their text, and grids without
// room for one whole row; each with its size and need.
QStringList squeezedControls(QWidget* form) {
    QStringList squeezed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QString text;
        QSize need;
        if (auto* grid = qobject_cast<QTableView*>(w)) {
            // A header and one row: less shows nothing a user can read.
            const int header = grid->horizontalHeader()->isVisible() ? grid->horizontalHeader()->height() : 0;
            need = QSize(0, header + grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth());
        } else if (isOwnEdit(w)) {
            need = QSize(0, w->minimumSizeHint().height());
            text = static_cast<QLineEdit*>(w)->text();
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            need = QSize(0, w->minimumSizeHint().height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QTabBar*>(w->parentWidget()))
                continue;  // the tab bar's own scroll buttons
            need = w->minimumSizeHint();
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            need = label->wordWrap() ? QSize(0, label->fontMetrics().height()) : w->minimumSizeHint();
            text = label->text();
        } else {
            continue;
        }
        if (w->width() < need.width() || w->height() < need.height())
            squeezed << QStringLiteral("%1: %2x%3, needs %4x%5")
                            .arg(describe(w, text))
                            .arg(w->width())
                            .arg(w->height())
                            .arg(need.width())
                            .arg(need.height());
    }
    return squeezed;
}

// The visible entry fields and icon-only buttons of `form` that an assistive tool finds no name for.
QStringList unnamedControls(QWidget* form) {
    QStringList unnamed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        const bool field = isOwnEdit(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool iconOnly = button && button->text().isEmpty() && !button->icon().isNull() &&
                              !qobject_cast<QTabBar*>(w->parentWidget());
        if (!field && !iconOnly)
            continue;
        // A field is named by the label tied to it (a "labelled by" relation) or a name of its own.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        const bool named = accessible && (!w->accessibleName().isEmpty() ||
                                          (field && !accessible->relations(QAccessible::Label).isEmpty()) ||
                                          (iconOnly && !accessible->text(QAccessible::Name).isEmpty()));
        if (!named)
            unnamed << QStringLiteral("%1 in %2 %3 at %4,%5: no accessible name")
                           .arg(describe(w, QString()),
                                QString::fromLatin1(w->parentWidget()->metaObject()->className()),
                                w->parentWidget()->objectName())
                           .arg(w->x())
                           .arg(w->y());
    }
    return unnamed;
}

QStringList pageProblems(QWidget* form, QWidget* page, const QString& pageName) {
    QStringList problems;
    for (const QString& p : squeezedControls(page) + unnamedControls(page) + accessProblems(page))
        problems << QStringLiteral("%1%2: %3").arg(formName(form), pageName, p);
    return problems;
}

}  // namespace

QString formName(const QWidget* form) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(form->metaObject()->className()), form->windowTitle());
}

void forEachOtherPage(QWidget* form, const std::function<void(QTabWidget* tabs, int page)>& visit) {
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == shown || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            QCoreApplication::sendPostedEvents();  // the page's layout settles before it is measured
            visit(tabs, i);
        }
        tabs->setCurrentIndex(shown);
    }
}

QStringList formProblems(QWidget* form) {
    QStringList problems = pageProblems(form, form, QString());
    forEachOtherPage(form, [&](QTabWidget* tabs, int i) {
        problems << pageProblems(form, tabs->widget(i), QStringLiteral(" page \"%1\"").arg(tabs->tabText(i)));
    });
    return problems;
}
