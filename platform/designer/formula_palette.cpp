/*
 * Offers fields, named formulas, functions and operators beside a formula's text and turns an
 * activated entry into picked(text, back). Every entry that can be inserted carries its text under
 * kTextRole and its cursor step under kBackRole. Table headers and the Formulas header carry no
 * text, so activating them emits nothing. setSummaries rebuilds the functions list. showFieldsOf
 * rebuilds the fields tree from the definition it is given, with each table's field names taken
 * from the document.
 */
#include "platform/designer/formula_palette.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace designer {
namespace {

// Item data roles: the text to insert and how far the cursor steps back after it.
constexpr int kTextRole = Qt::UserRole;
constexpr int kBackRole = Qt::UserRole + 1;

struct Entry {
    const char* shown;
    const char* inserted;
    int back;  // characters the cursor goes back: into the parentheses
};

// "if  then  else " is 15 characters, so stepping back 12 leaves the cursor after "if "; " in  to
// " is 8, so stepping back 4 leaves it after " in ".
const Entry kFunctions[] = {
    {"Date (year, month, day)", "Date ()", 1}, {"Round (number, places)", "Round ()", 1},
    {"Trim (text)", "Trim ()", 1},             {"UpperCase (text)", "UpperCase ()", 1},
    {"LowerCase (text)", "LowerCase ()", 1},   {"ToText (value, decimals)", "ToText ()", 1},
    {"IsNull (value)", "IsNull ()", 1},        {"if ... then ... else ...", "if  then  else ", 12},
};
const Entry kSummaries[] = {{"Sum (number, group)", "Sum ()", 1}, {"Count (value, group)", "Count ()", 1}};
const Entry kOperators[] = {
    {"+", " + ", 0},     {"-", " - ", 0},     {"*", " * ", 0},     {"/", " / ", 0},
    {"=", " = ", 0},     {"<>", " <> ", 0},   {"<", " < ", 0},     {"<=", " <= ", 0},
    {">", " > ", 0},     {">=", " >= ", 0},   {"and", " and ", 0}, {"or", " or ", 0},
    {"not", "not ", 0},  {"in ... to ...", " in  to ", 4}, {"( )", "()", 1}, {"True", "True", 0},
    {"False", "False", 0},
};

QListWidgetItem* item(const Entry& e) {
    auto* i = new QListWidgetItem(QString::fromLatin1(e.shown));
    i->setData(kTextRole, QString::fromLatin1(e.inserted));
    i->setData(kBackRole, e.back);
    return i;
}

QListWidget* list(const QString& name) {
    auto* l = new QListWidget;
    l->setAccessibleName(name);
    return l;
}

// The label is the list's buddy, so the & mnemonic in a title such as "F&ields:" moves focus to
// that list.
QWidget* titled(const QString& title, QWidget* w) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title);
    label->setBuddy(w);
    layout->addWidget(label);
    layout->addWidget(w, 1);
    return box;
}

}  // namespace

FormulaPalette::FormulaPalette(const DesignerDocument& document, bool summaries, QWidget* parent)
    : QWidget(parent), document_(document) {
    fields_ = new QTreeWidget;
    fields_->setAccessibleName(QStringLiteral("Fields"));
    fields_->setHeaderHidden(true);
    fields_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    functions_ = list(QStringLiteral("Functions"));
    operators_ = list(QStringLiteral("Operators"));
    // The operators never change, so they are filled once; the functions are filled by
    // setSummaries.
    for (const Entry& e : kOperators)
        operators_->addItem(item(e));
    setSummaries(summaries);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titled(QStringLiteral("F&ields:"), fields_), 2);
    layout->addWidget(titled(QStringLiteral("Functio&ns:"), functions_), 2);
    layout->addWidget(titled(QStringLiteral("O&perators:"), operators_), 1);

    connect(fields_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* i) {
        // Headers have no text under kTextRole and are skipped; a field goes in with back 0, which
        // leaves the cursor after it.
        if (i && !i->data(0, kTextRole).toString().isEmpty())
            emit picked(i->data(0, kTextRole).toString(), 0);
    });
    for (QListWidget* l : {functions_, operators_})
        connect(l, &QListWidget::itemActivated, this, [this](QListWidgetItem* i) {
            if (i)
                emit picked(i->data(kTextRole).toString(), i->data(kBackRole).toInt());
        });
}

void FormulaPalette::setSummaries(bool on) {
    // Clearing first lets the list be refilled on every switch without duplicating entries; Sum
    // and Count come after the plain functions.
    functions_->clear();
    for (const Entry& e : kFunctions)
        functions_->addItem(item(e));
    if (on)
        for (const Entry& e : kSummaries)
            functions_->addItem(item(e));
}

void FormulaPalette::showFieldsOf(const report::ReportDefinition& definition) {
    fields_->clear();
    for (const report::TableRef& t : definition.tables) {
        auto* table = new QTreeWidgetItem(fields_, {t.alias});
        // The field names come from the document by the table's file; the definition given only
        // supplies the tables and their aliases.
        for (const report::FieldInfo& f : document_.fieldsOf(t.file)) {
            auto* field = new QTreeWidgetItem(table, {f.name});
            field->setData(0, kTextRole, QStringLiteral("{%1.%2}").arg(t.alias, f.name));
        }
        // The table is opened only when it is the report's single table; with several, all stay
        // closed.
        table->setExpanded(definition.tables.size() == 1);
    }
    // The Formulas group appears only when there is at least one named formula.
    if (!definition.formulas.empty()) {
        auto* formulas = new QTreeWidgetItem(fields_, {QStringLiteral("Formulas")});
        for (const report::FormulaField& f : definition.formulas) {
            auto* formula = new QTreeWidgetItem(formulas, {QLatin1Char('@') + f.name});
            formula->setData(0, kTextRole, QStringLiteral("{@%1}").arg(f.name));
        }
        formulas->setExpanded(true);
    }
}

}  // namespace designer
