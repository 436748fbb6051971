#pragma once
// What a keyboard user or an assistive tool cannot reach or tell apart in a form: a grid with no name,
// a button known only by a symbol or by nothing, a button no key reaches, an entry field with no name
// of its own, a combo box known by the value it holds instead of its label, and a grid with hidden
// headers whose columns read as stored field names.

#include <QStringList>

class QWidget;

// The problems of the visible controls of `page`, one line each, naming the control.
QStringList accessProblems(QWidget* page);
