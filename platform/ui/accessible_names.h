#pragma once
// Names every entry field and icon-only button for assistive tools and keyboard users, without each
// form doing it by hand. As each widget of the program is shown, an edit, combo box, spin box
// or date edit that no label names yet is tied to the label placed before it in its layout (a form
// row's label, the cell to its left, the widget before it in a row): the label becomes its buddy, so
// the label's accelerator reaches it, and where the label lives in another panel its text becomes the
// field's accessible name. A field with no label takes the caption of a button just before it in its
// row, or continues the caption of the field just above it in its column with a line number
// ("Address 2" under "Address"), and a field or list that fills a tab page or a titled group alone takes
// the page's or group's caption. A list is named by the label above it. A button that shows only an
// icon is named by its tool tip, one whose caption is a symbol ("...") by the field it serves ("Choose
// Date Due"). Names a form gives itself are kept.

#include <QString>

class QObject;
class QWidget;

namespace ui {

// Watches every widget of the application while `owner` lives.
void installAccessibleNames(QObject* owner);

// What the watcher does for one widget; for tests and for widgets shown before it was installed.
void nameByLabel(QWidget* widget);

// The caption of the form `widget` sits in, whether the form is a window of its own or a child window
// of the main window; empty when none has one.
QString formCaption(const QWidget* widget);

}  // namespace ui
