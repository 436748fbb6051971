/*
 * Edits the selected object or section of the document's definition in place. pages_ stacks three
 * pages in build order: 0 is the hint, 1 the object form, 2 the section form; load picks one by
 * whether ref_ resolves to an object, a section or neither. showFor sets ref_ and reloads the
 * editors, and each editor's signal then calls storeObject or storeSection, which write every
 * editor into the definition and, only when something differs, mark the document modified and emit
 * changed. loading_ stops those stores while load fills the editors, because programmatic changes
 * fire the same signals.
 */
#include "platform/designer/property_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace designer {
namespace {

// Point boxes have one decimal and run from 0 to `max`: 5000 for place and size, 20 for line
// width, 2000 for section height.
QDoubleSpinBox* pointBox(double max) {
    auto* box = new QDoubleSpinBox;
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" pt"));
    return box;
}

// Indexed by int(kind) in load, so the order of these names follows the enumerators of
// report::ObjectKind.
const char* const kKindNames[] = {"Text", "Field", "Memo", "Summary", "Special Field", "Line", "Box"};

}  // namespace

PropertyPanel::PropertyPanel(DesignerDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget;
    auto* nothing = new QLabel(QStringLiteral("Select an object or a section to see its settings."));
    nothing->setWordWrap(true);
    pages_->addWidget(nothing);
    buildObjectPage();
    buildSectionPage();
    layout->addWidget(pages_);
    layout->addStretch();
    // Called last, once both pages exist, so the panel starts on the hint page.
    showFor(std::nullopt);
}

void PropertyPanel::buildObjectPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    kind_ = new QLabel;
    form->addRow(QStringLiteral("Kind:"), kind_);
    x_ = pointBox(5000);
    y_ = pointBox(5000);
    w_ = pointBox(5000);
    h_ = pointBox(5000);
    form->addRow(QStringLiteral("&Left:"), x_);
    form->addRow(QStringLiteral("&Top:"), y_);
    form->addRow(QStringLiteral("&Width:"), w_);
    form->addRow(QStringLiteral("&Height:"), h_);
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("textEdit"));
    form->addRow(QStringLiteral("Te&xt:"), text_);
    formula_ = new QLineEdit;
    formula_->setObjectName(QStringLiteral("formulaEdit"));
    check_ = new QPushButton(QStringLiteral("C&heck"));
    auto* formulaRow = new QHBoxLayout;
    formulaRow->addWidget(formula_, 1);
    formulaRow->addWidget(check_);
    auto* formulaLabel = new QLabel(QStringLiteral("&Formula:"));
    formulaLabel->setBuddy(formula_);  // a label without a buddy shows its "&"
    form->addRow(formulaLabel, formulaRow);
    checkResult_ = new QLabel;
    checkResult_->setWordWrap(true);
    form->addRow(QString(), checkResult_);
    format_ = new QLineEdit;
    format_->setPlaceholderText(QStringLiteral("#,##0.00  mm/dd/yyyy  Yes/No"));
    form->addRow(QStringLiteral("F&ormat:"), format_);
    align_ = new QComboBox;
    // The alignment, summary and special-field lists are read and set by index, converted straight
    // to and from report::Align, SummaryOp and SpecialField, so each list keeps the order of its
    // enum.
    align_->addItems({QStringLiteral("Left"), QStringLiteral("Centre"), QStringLiteral("Right")});
    form->addRow(QStringLiteral("&Alignment:"), align_);
    op_ = new QComboBox;
    op_->addItems({QStringLiteral("Sum"), QStringLiteral("Count"), QStringLiteral("Average"),
                   QStringLiteral("Minimum"), QStringLiteral("Maximum")});
    form->addRow(QStringLiteral("S&ummary:"), op_);
    overReport_ = new QCheckBox(QStringLiteral("Over the whole &report"));
    form->addRow(QString(), overReport_);
    special_ = new QComboBox;
    special_->addItems({QStringLiteral("Report Title"), QStringLiteral("Print Date"),
                        QStringLiteral("Page Number"), QStringLiteral("Page N of M")});
    form->addRow(QStringLiteral("S&pecial field:"), special_);
    family_ = new QFontComboBox;
    form->addRow(QStringLiteral("Fo&nt:"), family_);
    size_ = new QDoubleSpinBox;
    size_->setRange(4, 72);
    size_->setDecimals(1);
    form->addRow(QStringLiteral("Si&ze:"), size_);
    bold_ = new QCheckBox(QStringLiteral("&Bold"));
    italic_ = new QCheckBox(QStringLiteral("&Italic"));
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(bold_);
    styleRow->addWidget(italic_);
    form->addRow(QString(), styleRow);
    lineWidth_ = pointBox(20);
    form->addRow(QStringLiteral("Line wi&dth:"), lineWidth_);
    pages_->addWidget(page);

    // editingFinished fires when a box is left or Enter is pressed, so typing does not store on
    // each keystroke; activated fires only on a user's pick, not on load's setCurrentIndex, while
    // toggled fires on setChecked too, which loading_ covers.
    for (QDoubleSpinBox* box : {x_, y_, w_, h_, size_, lineWidth_})
        connect(box, &QDoubleSpinBox::editingFinished, this, &PropertyPanel::storeObject);
    for (QLineEdit* edit : {text_, formula_, format_})
        connect(edit, &QLineEdit::editingFinished, this, &PropertyPanel::storeObject);
    for (QComboBox* box : {align_, op_, special_})
        connect(box, &QComboBox::activated, this, &PropertyPanel::storeObject);
    // The family is taken only when the user picks one: a family this machine lacks stays as stored.
    connect(family_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        report::ReportObject* o = object();
        // loading_ skips the signal load's setCurrentFont raises; comparing families skips a pick
        // that changes nothing, so the document is not marked modified for it.
        if (loading_ || !o || o->font.family == font.family())
            return;
        o->font.family = font.family();
        document_.setModified();
        emit changed();
    });
    for (QCheckBox* box : {overReport_, bold_, italic_})
        connect(box, &QCheckBox::toggled, this, &PropertyPanel::storeObject);
    connect(check_, &QPushButton::clicked, this, &PropertyPanel::checkFormula);
}

void PropertyPanel::buildSectionPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    sectionHeight_ = pointBox(2000);
    sectionHeight_->setObjectName(QStringLiteral("sectionHeight"));
    form->addRow(QStringLiteral("Section &height:"), sectionHeight_);
    newPage_ = new QCheckBox(QStringLiteral("&New page after"));
    form->addRow(QString(), newPage_);
    suppress_ = new QCheckBox(QStringLiteral("&Suppress (do not print)"));
    form->addRow(QString(), suppress_);
    pages_->addWidget(page);
    connect(sectionHeight_, &QDoubleSpinBox::editingFinished, this, &PropertyPanel::storeSection);
    for (QCheckBox* box : {newPage_, suppress_})
        connect(box, &QCheckBox::toggled, this, &PropertyPanel::storeSection);
}

// Resolves ref_ against the definition on each call instead of keeping a pointer, giving null for
// no selection, for a section reference (object below 0) and for a section or object index that is
// out of range.
report::ReportObject* PropertyPanel::object() {
    if (!ref_ || ref_->object < 0)
        return nullptr;
    report::Area& area = areaOf(document_.definition(), ref_->area);
    if (ref_->section < 0 || ref_->section >= int(area.size()))
        return nullptr;
    auto& objects = area[size_t(ref_->section)].objects;
    return ref_->object < int(objects.size()) ? &objects[size_t(ref_->object)] : nullptr;
}

// Also resolves when ref_ names an object, giving the section that holds it; storeSection relies
// on object() to tell the two apart.
report::Section* PropertyPanel::section() {
    if (!ref_)
        return nullptr;
    report::Area& area = areaOf(document_.definition(), ref_->area);
    return ref_->section >= 0 && ref_->section < int(area.size()) ? &area[size_t(ref_->section)] : nullptr;
}

void PropertyPanel::showFor(const std::optional<ObjectRef>& ref) {
    ref_ = ref;
    checkResult_->clear();
    load();
}

void PropertyPanel::commitEditing() {
    // Only a box being typed in holds what the definition lacks; the others show it as it is.
    if (!isAncestorOf(QApplication::focusWidget()))
        return;
    // Both are called, but each returns at once when the selection is not its kind, so at most one
    // writes.
    storeObject();
    storeSection();
}

void PropertyPanel::load() {
    loading_ = true;
    // The object is tried first because section() also resolves for an object reference.
    if (const report::ReportObject* o = object()) {
        pages_->setCurrentIndex(1);
        kind_->setText(QLatin1String(kKindNames[int(o->kind)]));
        x_->setValue(o->rect.x());
        y_->setValue(o->rect.y());
        w_->setValue(o->rect.width());
        h_->setValue(o->rect.height());
        text_->setText(o->text);
        formula_->setText(o->formula);
        format_->setText(o->format);
        align_->setCurrentIndex(int(o->align));
        op_->setCurrentIndex(int(o->op));
        overReport_->setChecked(o->overReport);
        special_->setCurrentIndex(int(o->special));
        family_->setCurrentFont(QFont(o->font.family));
        size_->setValue(o->font.size);
        bold_->setChecked(o->font.bold);
        italic_->setChecked(o->font.italic);
        lineWidth_->setValue(o->lineWidth);
        using K = report::ObjectKind;
        // Lines and boxes draw no text, so for them the text, font and alignment editors are
        // disabled and only line width is enabled; a Text object enables its text, while a Field
        // enables formula, Check, format, alignment and font.
        const bool shows = o->kind != K::Line && o->kind != K::Box;
        const bool hasFormula = o->kind == K::Field || o->kind == K::Memo || o->kind == K::Summary;
        text_->setEnabled(o->kind == K::Text);
        formula_->setEnabled(hasFormula);
        check_->setEnabled(hasFormula);
        format_->setEnabled(o->kind == K::Field || o->kind == K::Summary || o->kind == K::Special);
        for (QWidget* w : std::initializer_list<QWidget*>{align_, family_, size_, bold_, italic_})
            w->setEnabled(shows);
        op_->setEnabled(o->kind == K::Summary);
        overReport_->setEnabled(o->kind == K::Summary);
        special_->setEnabled(o->kind == K::Special);
        lineWidth_->setEnabled(!shows);
    } else if (const report::Section* s = section()) {
        pages_->setCurrentIndex(2);
        sectionHeight_->setValue(s->height);
        newPage_->setChecked(s->newPageAfter);
        suppress_->setChecked(s->suppress);
    } else {
        pages_->setCurrentIndex(0);
    }
    loading_ = false;
}

void PropertyPanel::storeObject() {
    report::ReportObject* o = object();
    if (loading_ || !o)
        return;
    // The copy taken before writing lets the comparison below decide whether anything changed; the
    // font family is not compared here, since the lambda above stores it on its own.
    report::ReportObject was = *o;
    // Disabled editors still hold what load put there, so writing every field back leaves the ones
    // this kind does not use as they were.
    o->rect = QRectF(x_->value(), y_->value(), w_->value(), h_->value());
    o->text = text_->text();
    // Formula and format are trimmed but text is not; a formula typed as " {A.B} " is stored as
    // "{A.B}", and leaving the box again compares equal, so no second change is signalled.
    o->formula = formula_->text().trimmed();
    o->format = format_->text().trimmed();
    o->align = report::Align(align_->currentIndex());
    o->op = report::SummaryOp(op_->currentIndex());
    o->overReport = overReport_->isChecked();
    o->special = report::SpecialField(special_->currentIndex());
    o->font.size = size_->value();
    o->font.bold = bold_->isChecked();
    o->font.italic = italic_->isChecked();
    o->lineWidth = lineWidth_->value();
    const bool same = was.rect == o->rect && was.text == o->text && was.formula == o->formula &&
                      was.format == o->format && was.align == o->align && was.op == o->op &&
                      was.overReport == o->overReport && was.special == o->special &&
                      was.font.size == o->font.size && was.font.bold == o->font.bold &&
                      was.font.italic == o->font.italic && was.lineWidth == o->lineWidth;
    if (same)
        return;
    document_.setModified();
    emit changed();
}

void PropertyPanel::storeSection() {
    report::Section* s = section();
    // With an object selected, section() still resolves to its section, but the section page's
    // editors hold values from an earlier load, so nothing is stored.
    if (loading_ || !s || object())
        return;
    if (s->height == sectionHeight_->value() && s->newPageAfter == newPage_->isChecked() &&
        s->suppress == suppress_->isChecked())
        return;
    s->height = sectionHeight_->value();
    s->newPageAfter = newPage_->isChecked();
    s->suppress = suppress_->isChecked();
    document_.setModified();
    emit changed();
}

// Stores first, so the formula being checked is also the one in the definition, then checks it for
// use as a value; no problem means an empty result.
void PropertyPanel::checkFormula() {
    storeObject();
    const auto problem = document_.check(formula_->text(), report::FormulaUse::Value);
    if (!problem) {
        checkResult_->setText(QStringLiteral("No errors found."));
        return;
    }
    checkResult_->setText(problem->message);
    // A position below 0 leaves the focus where it is; otherwise the cursor lands at that offset,
    // so a position of 7 puts it after the seventh character.
    if (problem->position >= 0) {
        formula_->setFocus();
        formula_->setCursorPosition(problem->position);
    }
}

}  // namespace designer
