/*
 * Edits a private copy of the report's record selection, group selection and named formulas, one
 * entry at a time in a single text box, and writes the copy into the document only on OK. keepText
 * stores the box's text into the copy of the entry shown, and it runs before every switch, check,
 * addition and apply, so the copy is current whenever it is read. choose shows an entry and
 * refreshes the palette from the copy. check tests the shown text on a scratch document that
 * carries the copy. apply writes the copy back and marks the document modified only when something
 * differs.
 */
#include "platform/designer/formula_editor.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/designer/formula_palette.h"

namespace designer {

FormulaEditor::FormulaEditor(DesignerDocument& document, QWidget* parent)
    : QDialog(parent), document_(document) {
    setWindowTitle(QStringLiteral("Formulas"));
    const report::ReportDefinition& d = document_.definition();
    // Copies, not references: Cancel just closes the dialog, and the document never sees these
    // edits.
    recordSelection_ = d.recordSelection;
    groupSelection_ = d.groupSelection;
    formulas_ = d.formulas;

    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Formulas"));
    editor_ = new QPlainTextEdit;
    editor_->setAccessibleName(QStringLiteral("Formula text"));
    editor_->setTabChangesFocus(true);
    result_ = new QLabel;
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    check_ = new QPushButton(QStringLiteral("&Check"));
    add_ = new QPushButton(QStringLiteral("&New Formula..."));
    remove_ = new QPushButton(QStringLiteral("&Delete Formula"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* left = new QVBoxLayout;
    left->addWidget(list_, 1);
    left->addWidget(add_);
    left->addWidget(remove_);
    palette_ = new FormulaPalette(document_, false);
    // The palette's text goes in at the cursor, which then steps back `back` characters; "Round
    // ()" with back 1 leaves the cursor between the parentheses.
    connect(palette_, &FormulaPalette::picked, this, [this](const QString& text, int back) {
        editor_->insertPlainText(text);
        QTextCursor cursor = editor_->textCursor();
        cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, back);
        editor_->setTextCursor(cursor);
        editor_->setFocus();
    });
    auto* right = new QVBoxLayout;
    right->addWidget(editor_, 1);
    right->addWidget(palette_, 1);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(check_);
    checkRow->addWidget(result_, 1);
    right->addLayout(checkRow);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    resize(820, 520);

    list_->addItem(QStringLiteral("Record Selection"));
    list_->addItem(QStringLiteral("Group Selection"));
    for (const report::FormulaField& f : formulas_)
        list_->addItem(QLatin1Char('@') + f.name);
    // The list's rows follow the entry numbering (0, 1, then formulas from 2), so a row number can
    // be passed to choose as it is.
    connect(list_, &QListWidget::currentRowChanged, this, &FormulaEditor::choose);
    connect(check_, &QPushButton::clicked, this, &FormulaEditor::check);
    connect(add_, &QPushButton::clicked, this, &FormulaEditor::askNewFormula);
    connect(remove_, &QPushButton::clicked, this, &FormulaEditor::removeFormula);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // apply runs before accept, so the document already holds the edits when the dialog's exec
        // returns.
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // current_ starts at -1, so this first choose is not skipped as a repeat, and its keepText
    // stores nothing.
    choose(0);
}

int FormulaEditor::entryCount() const {
    return 2 + int(formulas_.size());
}

void FormulaEditor::keepText() {
    const QString text = editor_->toPlainText();
    if (current_ == 0)
        recordSelection_ = text;
    else if (current_ == 1)
        groupSelection_ = text;
    else if (current_ >= 2 && current_ - 2 < int(formulas_.size()))
        formulas_[size_t(current_ - 2)].text = text;
}

void FormulaEditor::choose(int entry) {
    // Choosing the entry already shown does nothing, which keeps unchecked text in the box as it
    // is.
    if (entry < 0 || entry >= entryCount() || entry == current_)
        return;
    keepText();
    current_ = entry;
    // setCurrentRow would otherwise emit currentRowChanged and call back into choose.
    const QSignalBlocker block(list_);
    list_->setCurrentRow(entry);
    editor_->setPlainText(entry == 0   ? recordSelection_
                          : entry == 1 ? groupSelection_
                                       : formulas_[size_t(entry - 2)].text);
    result_->clear();
    remove_->setEnabled(entry >= 2);
    palette_->setSummaries(entry == 1);  // Sum and Count serve group selections only
    // The palette is given a definition carrying this dialog's formulas, so formulas added here
    // are listed before OK.
    report::ReportDefinition shown = document_.definition();
    shown.formulas = formulas_;
    palette_->showFieldsOf(shown);
}

bool FormulaEditor::check() {
    keepText();
    // The check runs against the formulas as they stand in this editor, not as last saved.
    DesignerDocument scratch = document_;
    scratch.definition().recordSelection = recordSelection_;
    scratch.definition().groupSelection = groupSelection_;
    scratch.definition().formulas = formulas_;
    // The entry decides the use: 0 checks as a record selection, 1 as a group selection, and any
    // formula as a value.
    const auto problem = scratch.check(
        editor_->toPlainText(), current_ == 0   ? report::FormulaUse::Selection
        : current_ == 1 ? report::FormulaUse::GroupSelection
                        : report::FormulaUse::Value);
    if (!problem) {
        result_->setText(QStringLiteral("No errors found."));
        return true;
    }
    result_->setText(problem->message);
    if (problem->position >= 0) {
        QTextCursor cursor = editor_->textCursor();
        // The reported position is clamped to the text's length, so it always names a place inside
        // the text.
        cursor.setPosition(std::min(problem->position, int(editor_->toPlainText().size())));
        editor_->setTextCursor(cursor);
    }
    editor_->setFocus();
    return false;
}

bool FormulaEditor::addFormula(const QString& name) {
    // Either a letter or an underscore, then at most 29 letters, digits, underscores or blanks, 30
    // characters in all after trimming; "Net Total" passes, "2nd" fails.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_ ]{0,29}$"));
    const QString n = name.trimmed();
    bool taken = false;
    for (const report::FormulaField& f : formulas_)
        taken = taken || f.name.compare(n, Qt::CaseInsensitive) == 0;
    if (!plain.match(n).hasMatch() || taken) {
        result_->setText(taken ? QStringLiteral("There is a formula @%1 already.").arg(n)
                               : QStringLiteral("A formula's name starts with a letter and holds letters, "
                                                "digits, blanks or _ (at most 30)."));
        return false;
    }
    // keepText runs here because choose cannot store the old entry's text once current_ is -1.
    keepText();
    formulas_.push_back({n, QString()});
    list_->addItem(QLatin1Char('@') + n);
    // -1 keeps choose from skipping the new entry and from storing anything into it.
    current_ = -1;
    choose(entryCount() - 1);
    return true;
}

void FormulaEditor::askNewFormula() {
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("New Formula"), QStringLiteral("Formula name:"),
                              QLineEdit::Normal, QString(), &ok);
    if (ok)
        addFormula(name);
}

void FormulaEditor::removeFormula() {
    if (current_ < 2)
        return;
    formulas_.erase(formulas_.begin() + (current_ - 2));
    delete list_->takeItem(current_);
    // After the erase, every later formula has moved up one; -1 keeps choose from writing the
    // deleted entry's text over the formula that now has its index.
    current_ = -1;
    choose(0);
}

void FormulaEditor::apply() {
    keepText();
    report::ReportDefinition& d = document_.definition();
    bool changed = d.recordSelection != recordSelection_ || d.groupSelection != groupSelection_ ||
                   d.formulas.size() != formulas_.size();
    for (size_t i = 0; !changed && i < formulas_.size(); ++i)
        changed = d.formulas[i].name != formulas_[i].name || d.formulas[i].text != formulas_[i].text;
    if (!changed)
        return;
    d.recordSelection = recordSelection_;
    d.groupSelection = groupSelection_;
    d.formulas = formulas_;
    document_.setModified();
}

}  // namespace designer
