#pragma once
// What a user finds wrong with a form as it opens: controls drawn smaller than their text needs (an
// edit, combo box, spin box, button or label below its minimum size hint, a grid without room for its
// header and one row), entry fields or icon-only buttons that an assistive tool finds no name for, and
// what access_checks.h lists.

#include <QStringList>
#include <functional>

class QTabWidget;
class QWidget;

// The problems of every page of `form` (each page of each tab widget is brought forward in turn and
// put back after), one line each, naming the form, the page and the control.
QStringList formProblems(QWidget* form);

// Brings forward, in turn, each enabled page of each visible tab widget of `form` other than the one
// shown, calls `visit` with it once its layout has settled, and puts the shown page back after.
void forEachOtherPage(QWidget* form, const std::function<void(QTabWidget* tabs, int page)>& visit);

// The form as a problem line names it: its class and its caption.
QString formName(const QWidget* form);
