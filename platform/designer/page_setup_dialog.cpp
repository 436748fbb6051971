/*
 * Builds a dialog over a report's PageSetup, held by reference: the constructor fills the paper
 * list, the two orientation buttons and four margin boxes from it, and only accept writes them
 * back before closing. The definition keeps margins in points while the boxes show inches,
 * converted through kPointsPerInch both ways. Cancel goes through QDialog::reject and leaves the
 * PageSetup untouched.
 */
#include "platform/designer/page_setup_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace designer {
namespace {

constexpr double kPointsPerInch = 72;

// Makes a margin box that shows a length given in points as inches, in quarter-inch steps; 36
// points shows as 0.50 in.
QDoubleSpinBox* inches(double points) {
    auto* box = new QDoubleSpinBox;
    // The report file holds margins of up to 300 points.
    box->setRange(0, 300 / kPointsPerInch);
    box->setDecimals(2);
    box->setSingleStep(0.25);
    box->setSuffix(QStringLiteral(" in"));
    // The range is set before the value, so a stored margin above 300 points shows as 4.17 in.
    // With two decimals, 10 points (0.1389 in) shows as 0.14 in and comes back as 10.08 points on
    // OK.
    box->setValue(points / kPointsPerInch);
    return box;
}

}  // namespace

PageSetupDialog::PageSetupDialog(report::PageSetup& page, QWidget* parent) : QDialog(parent), page_(page) {
    setWindowTitle(QStringLiteral("Page Setup"));
    auto* form = new QFormLayout;
    paper_ = new QComboBox;
    paper_->addItems({QStringLiteral("Letter"), QStringLiteral("Legal"), QStringLiteral("A4")});
    // On this non-editable list, a stored size that is not one of the three items leaves Letter
    // selected, and OK then writes Letter.
    paper_->setCurrentText(page.size);
    form->addRow(QStringLiteral("&Paper size:"), paper_);

    auto* orientation = new QGroupBox(QStringLiteral("Orientation"));
    auto* turn = new QHBoxLayout(orientation);
    portrait_ = new QRadioButton(QStringLiteral("P&ortrait"));
    landscape_ = new QRadioButton(QStringLiteral("&Landscape"));
    (page.landscape ? landscape_ : portrait_)->setChecked(true);
    turn->addWidget(portrait_);
    turn->addWidget(landscape_);

    auto* margins = new QGroupBox(QStringLiteral("Margins"));
    auto* marginForm = new QFormLayout(margins);
    left_ = inches(page.marginLeft);
    top_ = inches(page.marginTop);
    right_ = inches(page.marginRight);
    bottom_ = inches(page.marginBottom);
    marginForm->addRow(QStringLiteral("Le&ft:"), left_);
    marginForm->addRow(QStringLiteral("&Top:"), top_);
    marginForm->addRow(QStringLiteral("&Right:"), right_);
    marginForm->addRow(QStringLiteral("&Bottom:"), bottom_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(orientation);
    layout->addWidget(margins);
    layout->addWidget(buttons);
}

// Every field is written back on OK, changed or not, each margin multiplied back into points.
void PageSetupDialog::accept() {
    page_.size = paper_->currentText();
    page_.landscape = landscape_->isChecked();
    page_.marginLeft = left_->value() * kPointsPerInch;
    page_.marginTop = top_->value() * kPointsPerInch;
    page_.marginRight = right_->value() * kPointsPerInch;
    page_.marginBottom = bottom_->value() * kPointsPerInch;
    QDialog::accept();
}

}  // namespace designer
