#pragma once
// TfrmLibDetail: the item dialog of the library (caption "Library"). It edits one LIBRARY.DBF record on
// its own table objects, checks the item out to a person of WORKSTAT.DBF (stamping today's date and
// copying the person's department, location and telephone) and checks it in again.

#include <QDialog>
#include <QString>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QPushButton;
class TAccessControl;

namespace ui {
class TDBDateEdit;
class TDBEdit;
class TDBLookupComboPlus;
}  // namespace ui

class TfrmLibDetail : public QDialog {
    Q_OBJECT
public:
    TfrmLibDetail(QWidget* owner, bool readOnly, const QString& dataDirectory = QStringLiteral(".\\"));
    ~TfrmLibDetail() override;

    // The "User" box was entered: its text is remembered.
    void cboUserEnter();
    // A borrower was settled in "User": when it is a person chosen from the list and differs from the
    // remembered text, the item is checked out to that person.
    void cboUserExit(const QString& value);
    void btnCheckInClick();
    void btnOKClick();
    void btnCancelClick();

    data::TTable tblLibrary;
    data::TApollo apLibrary{&tblLibrary};
    data::TDataSource dsLibrary{&tblLibrary, nullptr};
    data::TTable tblWorkStat;
    data::TDataSource dsWorkStat{&tblWorkStat, nullptr};
    data::TTable tblDept;
    data::TDataSource dsDept{&tblDept, nullptr};
    data::TTable tblDeptNum;
    data::TDataSource dsDeptNum{&tblDeptNum, nullptr};
    data::TTable tblLocation;
    data::TDataSource dsLocation{&tblLocation, nullptr};

    QWidget* pnlFields;
    ui::TDBEdit* editItem;
    ui::TDBDateEdit* dateOut;
    ui::TDBLookupComboPlus* cboUser;
    ui::TDBDateEdit* dateDue;
    ui::TDBEdit* editPhone;
    ui::TDBEdit* editExt;
    ui::TDBLookupComboPlus* cboDept;
    ui::TDBLookupComboPlus* cboDeptNum;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBEdit* editComment[4];
    QPushButton* btnCheckIn;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void ensureEditing();
    void updateCheckIn();
    // The department record of `table` whose `keyField` is `value`: copy its `otherField` to the item.
    void deptChosen(data::TTable& table, const QString& keyField, const QString& value,
                    const QString& otherField);

    QString userAtEntry_;
    bool readOnly_;
};

namespace training {

// Edits item `recno` under its record lock; true after OK. A locked item is reported and false returned.
bool EditLibraryItem(QWidget* owner, quint32 recno, const TAccessControl* access,
                     const QString& dataDirectory = QStringLiteral(".\\"));
// Appends an item and shows it; its record number after OK, else 0.
quint32 AddLibraryItem(QWidget* owner, const TAccessControl* access,
                       const QString& dataDirectory = QStringLiteral(".\\"));
// True when the user may only look at library items.
bool libraryReadOnly(const TAccessControl* access);

}  // namespace training
