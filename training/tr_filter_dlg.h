#pragma once
// TfrmTRFilterDlg: narrows the training people list by department number, location, network and the
// first two user-defined workstation fields. It lives with the list and keeps its entries; the query it
// applies stays on dmTraining's people table until it is cancelled or replaced.

#include <QDialog>
#include <QString>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class TDBLookupComboPlus;
}

class TfrmTRFilterDlg : public QDialog {
    Q_OBJECT
public:
    // dmTraining must exist. The department-number list reads DEPT.DBF of dmTraining's directory on a
    // cursor of its own (in number order); engine errors pass through.
    explicit TfrmTRFilterDlg(QWidget* owner);
    ~TfrmTRFilterDlg() override;

    // The condition of the entries as they stand (kept as filterString()).
    QString BuildFilterString();
    const QString& filterString() const { return filterString_; }

    // Applies the entries as the people's query; with no person left, asks whether to keep it.
    void btnOKClick();
    // Empties the entries and shows every person again.
    void btnCancelClick();

    QLabel* lblDeptNum;
    ui::TDBLookupComboPlus* cboDeptNum;
    QLabel* lblDept;
    ui::TDBLookupComboPlus* cboDept;
    QLabel* lblLocation;
    ui::TDBLookupComboPlus* cboLocation;
    QLabel* lblNetwork;
    ui::TDBLookupComboPlus* cboNetwork;
    QLabel* lblID1;
    QLineEdit* editID1;
    QLabel* lblID2;
    QLineEdit* editID2;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    data::TTable tblDeptNum;
    data::TDataSource dsDeptNum{&tblDeptNum, nullptr};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

private:
    void applyQuery(const QString& condition);
    // Shows the department's other key in the other box.
    void mirrorDept(data::TTable& table, const QString& value, const QString& otherField,
                    ui::TDBLookupComboPlus* other);

    QString filterString_;
    bool controlsDisabled_ = false;
};
