#include "platform/chart/graph_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/message_box.h"

namespace chart {
namespace {

QDoubleSpinBox* inches(double value, const char* name) {
    auto* box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 3);
    box->setDecimals(2);
    box->setSingleStep(0.25);
    box->setSuffix(QStringLiteral(" in"));
    box->setValue(value);
    return box;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

PrintGraphDialog::PrintGraphDialog(QPrinter& printer, PrintGraphSettings& settings, QWidget* parent)
    : QDialog(parent), printer_(printer), settings_(settings) {
    setWindowTitle(QStringLiteral("Print Graph"));
    auto* margins = new QGroupBox(QStringLiteral("Margins (inches)"));
    auto* marginForm = new QFormLayout(margins);
    left_ = inches(settings.left, "leftMargin");
    top_ = inches(settings.top, "topMargin");
    right_ = inches(settings.right, "rightMargin");
    bottom_ = inches(settings.bottom, "bottomMargin");
    marginForm->addRow(QStringLiteral("&Left:"), left_);
    marginForm->addRow(QStringLiteral("&Top:"), top_);
    marginForm->addRow(QStringLiteral("&Right:"), right_);
    marginForm->addRow(QStringLiteral("&Bottom:"), bottom_);

    auto* what = new QGroupBox(QStringLiteral("Print"));
    auto* whatLayout = new QVBoxLayout(what);
    all_ = new QRadioButton(QStringLiteral("&All"));
    asSeen_ = new QRadioButton(QStringLiteral("As &seen"));
    all_->setToolTip(QStringLiteral("Every row and column of the graph"));
    asSeen_->setToolTip(QStringLiteral("The rows and columns the window shows"));
    (settings.all ? all_ : asSeen_)->setChecked(true);
    whatLayout->addWidget(all_);
    whatLayout->addWidget(asSeen_);

    setup_ = new QPushButton(QStringLiteral("Printer &Setup..."));
    connect(setup_, &QPushButton::clicked, this, [this] {
        QPrintDialog dialog(&printer_, this);
        dialog.exec();
    });

    auto* columns = new QHBoxLayout;
    columns->addWidget(margins);
    columns->addWidget(what);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(setup_);
    bottom->addStretch();
    bottom->addWidget(okCancel(this));
    layout->addLayout(bottom);
}

void PrintGraphDialog::accept() {
    settings_.left = left_->value();
    settings_.top = top_->value();
    settings_.right = right_->value();
    settings_.bottom = bottom_->value();
    settings_.all = all_->isChecked();
    QDialog::accept();
}

GraphSetupDialog::GraphSetupDialog(GraphSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setWindowTitle(QStringLiteral("Graph Setup"));
    pages_ = new QTabWidget;
    auto page = [this](const QString& name) {
        auto* w = new QWidget;
        auto* form = new QFormLayout(w);
        pages_->addTab(w, name);
        return form;
    };
    auto check = [](const QString& text, bool on) {
        auto* box = new QCheckBox(text);
        box->setChecked(on);
        return box;
    };
    const GraphLook& look = settings.look;

    QFormLayout* graph = page(QStringLiteral("Graph"));
    title_ = new QLineEdit(settings.title);
    graph->addRow(QStringLiteral("&Title:"), title_);

    QFormLayout* x = page(QStringLiteral("Axis X"));
    xTitle_ = new QLineEdit(look.xTitle);
    x->addRow(QStringLiteral("&Title:"), xTitle_);
    xLabels_ = check(QStringLiteral("Show &labels"), look.xLabels);
    x->addRow(QString(), xLabels_);

    QFormLayout* y = page(QStringLiteral("Axis Y"));
    yTitle_ = new QLineEdit(look.yTitle);
    y->addRow(QStringLiteral("&Title:"), yTitle_);
    yAutomatic_ = check(QStringLiteral("&Automatic scale"), look.yAutomatic);
    y->addRow(QString(), yAutomatic_);
    yMinimum_ = new QDoubleSpinBox;
    yMaximum_ = new QDoubleSpinBox;
    for (QDoubleSpinBox* box : {yMinimum_, yMaximum_}) {
        box->setRange(-1e9, 1e9);
        box->setDecimals(2);
    }
    yMinimum_->setValue(look.yMinimum);
    yMaximum_->setValue(look.yMaximum);
    y->addRow(QStringLiteral("M&inimum:"), yMinimum_);
    y->addRow(QStringLiteral("Ma&ximum:"), yMaximum_);
    auto fixedScale = [this] {
        yMinimum_->setEnabled(!yAutomatic_->isChecked());
        yMaximum_->setEnabled(!yAutomatic_->isChecked());
    };
    connect(yAutomatic_, &QCheckBox::toggled, this, fixedScale);
    fixedScale();
    yGrid_ = check(QStringLiteral("&Grid lines"), look.yGrid);
    y->addRow(QString(), yGrid_);

    QFormLayout* columns = page(QStringLiteral("Columns"));
    effect3D_ = check(QStringLiteral("Effect &3D"), settings.effect3D);
    filled_ = check(QStringLiteral("&Filled"), settings.filled);
    valueLabels_ = check(QStringLiteral("Show &values"), look.valueLabels);
    for (QCheckBox* box : {effect3D_, filled_, valueLabels_})
        columns->addRow(QString(), box);

    QFormLayout* layout = page(QStringLiteral("Layout"));
    rows_ = new QSpinBox;
    columns_ = new QSpinBox;
    for (QSpinBox* box : {rows_, columns_}) {
        box->setRange(0, 9999);
        box->setSpecialValueText(QStringLiteral("All"));
    }
    rows_->setValue(std::max(settings.visibleRows, 0));
    columns_->setValue(std::max(settings.visibleColumns, 0));
    layout->addRow(QStringLiteral("Visible &rows:"), rows_);
    layout->addRow(QStringLiteral("Visible &columns:"), columns_);
    inverted_ = check(QStringLiteral("&Invert row/column access"), settings.inverted);
    layout->addRow(QString(), inverted_);

    QFormLayout* legend = page(QStringLiteral("Legend"));
    legend_ = check(QStringLiteral("&Show legend"), settings.legend);
    legend->addRow(QString(), legend_);
    legendPlace_ = new QComboBox;
    legendPlace_->addItems(
        {QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"), QStringLiteral("Right")});
    legendPlace_->setCurrentIndex(int(look.legendPlace));
    legend->addRow(QStringLiteral("&Place:"), legendPlace_);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pages_);
    main->addWidget(okCancel(this));
}

void GraphSetupDialog::accept() {
    if (!yAutomatic_->isChecked() && yMaximum_->value() <= yMinimum_->value()) {
        pages_->setCurrentIndex(2);
        ui::showWarning(QStringLiteral("The maximum of the Y axis must be above its minimum."),
                        windowTitle(), this);
        yMaximum_->setFocus();
        return;
    }
    settings_.title = title_->text();
    GraphLook& look = settings_.look;
    look.xTitle = xTitle_->text();
    look.xLabels = xLabels_->isChecked();
    look.yTitle = yTitle_->text();
    look.yAutomatic = yAutomatic_->isChecked();
    look.yMinimum = yMinimum_->value();
    look.yMaximum = yMaximum_->value();
    look.yGrid = yGrid_->isChecked();
    settings_.effect3D = effect3D_->isChecked();
    settings_.filled = filled_->isChecked();
    look.valueLabels = valueLabels_->isChecked();
    settings_.visibleRows = rows_->value();
    settings_.visibleColumns = columns_->value();
    settings_.inverted = inverted_->isChecked();
    settings_.legend = legend_->isChecked();
    look.legendPlace = LegendPlace(legendPlace_->currentIndex());
    QDialog::accept();
}

}  // namespace chart
