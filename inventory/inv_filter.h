#pragma once
// TfrmInvFilterDlg ("Work-Station Filter"): restricts the workstation list to the workstations whose
// department number, location, network or first two user fields equal what is entered (without
// regard to case). The list window creates it once and keeps it, so the entries stay between uses;
// the restriction stays until the dialog's Cancel lifts it.

#include <QDialog>
#include <QString>
#include <memory>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class TApollo;
}

namespace ui {
class TDBLookupComboPlus;
}

class TfrmInvFilterDlg : public QDialog {
    Q_OBJECT
public:
    // `workStat` is the xBase object of the workstation list whose query the dialog sets. The code
    // tables and the captions are read from `dataDirectory`.
    TfrmInvFilterDlg(QWidget* parent, data::TApollo* workStat, const QString& dataDirectory);
    ~TfrmInvFilterDlg() override;

    ui::TDBLookupComboPlus* cboDeptNum;
    ui::TDBLookupComboPlus* cboDeptName;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBLookupComboPlus* cboNetwork;
    QLineEdit* edtUser1;
    QLineEdit* edtUser2;
    QLabel* lblUser1;
    QLabel* lblUser2;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The expression BuildFilterString made last.
    QString FilterText;
    // Builds the filter expression from the entries into FilterText. Each entry that is not blank
    // adds one equality; every value enters as a quoted literal.
    void BuildFilterString();

    // Sets the query; when it selects nothing, asks whether to keep it (No keeps the dialog open).
    void btnOKClick();
    // Empties the entries, lifts the query and closes. Escape and the close box do the same.
    void btnCancelClick();
    void reject() override { btnCancelClick(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openLookup(data::TTable& table, const QString& name, const QString& tag);
    // A value settled in `from`: show the same record's `otherField` in `to`.
    void follow(ui::TDBLookupComboPlus* from, data::TTable& source, const QString& value,
                ui::TDBLookupComboPlus* to, const QString& otherField);

    data::TApollo* workStat_;
    QString dataDirectory_;
    data::TTable tblDeptNum;
    data::TDataSource dsDeptNum{&tblDeptNum, nullptr};
    data::TTable tblDeptName;
    data::TDataSource dsDeptName{&tblDeptName, nullptr};
    data::TTable tblLocation;
    data::TDataSource dsLocation{&tblLocation, nullptr};
    data::TTable tblNetwork;
    data::TDataSource dsNetwork{&tblNetwork, nullptr};
    bool following_ = false;
};
