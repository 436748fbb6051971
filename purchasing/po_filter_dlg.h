#pragma once
// TfrmFilterDlg: narrows the purchase-order list by order number, vendor, attention, amount and
// order-date range on top of the status condition of the list's view. One instance lives with each
// list window, so the criteria stay filled in between uses.

#include <QDialog>
#include <QString>

#include "purchasing/po_filter.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace core {
class TCurrencyEdit;
}
namespace ui {
class TDateEdit;
class TDBLookupComboPlus;
}  // namespace ui

namespace purchasing {

class TdmPO;

class TfrmFilterDlg : public QDialog {
    Q_OBJECT
public:
    TfrmFilterDlg(QWidget* owner, TdmPO* module);
    ~TfrmFilterDlg() override;

    QLineEdit* editPONUM;
    ui::TDBLookupComboPlus* cboVendor;
    ui::TDBLookupComboPlus* cboATTN;
    QComboBox* cboOPER;
    core::TCurrencyEdit* ceditAMOUNT;
    ui::TDateEdit* deditFROM;
    ui::TDateEdit* deditTO;
    QPushButton* BtnOK;
    QPushButton* btnCancel;

    void SetBase(const QString& expression) { base_ = expression; }
    const QString& base() const { return base_; }
    // BuildFilter, then the full expression.
    QString GetFilter();
    void BuildFilter();
    // What the controls hold now.
    POFilterCriteria criteria() const;

    void BtnOKClick();
    void btnCancelClick();
    void ceditAMOUNTExit();

    // Escape is Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Sets the filter as the list's query; false (after saying why) when the engine refused it.
    bool applyFilter();

    TdmPO* module_;
    QString base_;
    QString filter_;
    bool paused_ = false;
};

}  // namespace purchasing
