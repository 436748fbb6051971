#pragma once
// The formula editor: the report's record selection, its group selection and its named formulas,
// each edited in turn. Check runs the report engine's own parser and type check against the report's
// tables and shows the first fault with the cursor at its place. OK keeps the edits, Cancel drops them.

#include <QDialog>
#include <vector>

#include "platform/designer/designer_document.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace designer {
class FormulaPalette;
}

namespace designer {

class FormulaEditor : public QDialog {
    Q_OBJECT
public:
    FormulaEditor(DesignerDocument& document, QWidget* parent = nullptr);

    // The entries in the list: 0 the record selection, 1 the group selection, then "@name" formulas.
    void choose(int entry);
    int entryCount() const;
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* result() const { return result_; }
    QPushButton* checkButton() const { return check_; }
    FormulaPalette* palette() const { return palette_; }
    // Checks the entry shown; true when the engine accepts it.
    bool check();
    // Adds a named formula and shows it; false (with a message in the result line) when the name is
    // not a plain name or is taken.
    bool addFormula(const QString& name);
    // Puts the edits into the document.
    void apply();

private:
    void keepText();
    void removeFormula();
    void askNewFormula();

    DesignerDocument& document_;
    QString recordSelection_, groupSelection_;
    std::vector<report::FormulaField> formulas_;
    int current_ = -1;
    QListWidget* list_;
    QPlainTextEdit* editor_;
    QLabel* result_;
    QPushButton *check_, *add_, *remove_;
    FormulaPalette* palette_;
};

}  // namespace designer
