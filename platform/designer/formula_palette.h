#pragma once
// Lists to build a formula from beside its text: the report's fields (table by table) and named
// formulas, the functions and the operators of the formula language. A double click, or Enter, on an
// entry hands its text to whoever edits the formula; a function comes with its parentheses.

#include <QWidget>

#include "platform/designer/designer_document.h"

class QListWidget;
class QTreeWidget;

namespace designer {

class FormulaPalette : public QWidget {
    Q_OBJECT
public:
    // `summaries`: offer Sum and Count (group selections only).
    FormulaPalette(const DesignerDocument& document, bool summaries, QWidget* parent = nullptr);

    // Shows the fields and named formulas of `definition` (the editor's own, not yet kept).
    void showFieldsOf(const report::ReportDefinition& definition);
    void setSummaries(bool on);

    QTreeWidget* fields() const { return fields_; }
    QListWidget* functions() const { return functions_; }
    QListWidget* operators() const { return operators_; }

signals:
    // `text` goes in at the cursor; the cursor then stands `back` characters before its end.
    void picked(const QString& text, int back);

private:
    const DesignerDocument& document_;
    QTreeWidget* fields_;
    QListWidget* functions_;
    QListWidget* operators_;
};

}  // namespace designer
