#pragma once
// TfrmHDFilterDlg, "Work Order Filter": the criteria that narrow the work-order list. The list hands
// it the base expression of its view; the dialog builds the filter from the base and the criteria and
// sets it as the query of dmHD->apTasks. It is made once per list and reused, so the criteria stay
// filled in between uses.

#include <QDialog>

#include "helpdesk/work_order_filter.h"

class QLineEdit;
class QPushButton;

namespace ui {
class TDateEdit;
class TDBLookupComboPlus;
}  // namespace ui

class TfrmHDFilterDlg : public QDialog {
    Q_OBJECT
public:
    // `assigneeFixed`: the user sees only his own orders and cannot choose another assignee.
    TfrmHDFilterDlg(QWidget* owner, bool assigneeFixed);

    QLineEdit* editName;
    QPushButton* SpeedButton1;
    ui::TDBLookupComboPlus* cboRespons;
    ui::TDBLookupComboPlus* cboPriority;
    ui::TDBLookupComboPlus* cboType;
    ui::TDBLookupComboPlus* cboDept_num;
    ui::TDateEdit* deditFrom;
    ui::TDateEdit* deditTo;
    QPushButton* BtnOK;
    QPushButton* btnCancel;

    void SetBase(const QString& base) { Base = base; }
    QString base() const { return Base; }
    // Builds the filter from the base and the criteria and returns it.
    QString GetFilter();
    helpdesk::WorkOrderCriteria criteria() const;

    void SpeedButton1Click();
    void BtnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void BuildFilter();

    QString Base;
    QString Filter;
    bool updatesOff_ = false;
};
