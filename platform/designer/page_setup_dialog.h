#pragma once
// Page Setup: the report's paper size (Letter, Legal, A4), its orientation (a landscape report turns
// the paper) and its margins in inches. OK puts them into the definition; Cancel changes nothing.

#include <QDialog>

#include "platform/report/report_definition.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace designer {

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    PageSetupDialog(report::PageSetup& page, QWidget* parent = nullptr);

    QComboBox* paperBox() const { return paper_; }
    QRadioButton* portraitButton() const { return portrait_; }
    QRadioButton* landscapeButton() const { return landscape_; }
    QDoubleSpinBox* leftMargin() const { return left_; }
    QDoubleSpinBox* topMargin() const { return top_; }
    QDoubleSpinBox* rightMargin() const { return right_; }
    QDoubleSpinBox* bottomMargin() const { return bottom_; }

    void accept() override;

private:
    report::PageSetup& page_;
    QComboBox* paper_;
    QRadioButton *portrait_, *landscape_;
    QDoubleSpinBox *left_, *top_, *right_, *bottom_;
};

}  // namespace designer
