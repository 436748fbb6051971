#pragma once
// The record dialogs of the code tables edited in Define Tables: courses, departments, vendors and
// work-order types, and their Add and Edit operations.
//
// Add: a new record is appended to the dialog's table and the dialog shown; the new record's number
// when it closes with OK, else 0 (nothing stays behind). Edit: the record is locked first ("Record is
// currently in use. Please try later.." and false when it cannot be); true when it closes with OK.

#include <QPointer>

#include "admin/code_record_dialog.h"

class QPushButton;

namespace core {
class TDialer;
}
namespace ui {
class TDBDateEdit;
}

namespace admin {

class TfrmdefCourse : public TCodeRecordDialog {
    Q_OBJECT
public:
    explicit TfrmdefCourse(QWidget* owner);

    ui::TDBEdit* editNAME = nullptr;
    ui::TDBLookupComboPlus* cboINSTRUCTOR = nullptr;
    ui::TDBLookupComboPlus* cboLOCATION = nullptr;
    ui::TDBDateEdit* deDATE = nullptr;
    data::TTable* tblDup = nullptr;

    // "Duplicate Courses Description Not Allowed" when another record has the name; false then.
    bool checkDuplicate();

protected:
    bool checkBeforeOk() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfrmDefDept : public TCodeRecordDialog {
    Q_OBJECT
public:
    explicit TfrmDefDept(QWidget* owner);
};

class TfrmDefVendor : public TCodeRecordDialog {
    Q_OBJECT
public:
    explicit TfrmDefVendor(QWidget* owner);

    ui::TDBEdit* editEMAILADDR = nullptr;
    ui::TDBEdit* editWEBSITE = nullptr;
    ui::TDBEdit* editPHONE = nullptr;
    QPushButton* btnEMail = nullptr;
    QPushButton* btnWebSite = nullptr;
    QPushButton* btnPhone = nullptr;
    core::TDialer* dialer = nullptr;

    void btnWebSiteClick();
    void btnEMailClick();
    void btnPhoneClick();
};

class TfrmdefTaskType : public TCodeRecordDialog {
    Q_OBJECT
public:
    explicit TfrmdefTaskType(QWidget* owner);
    ui::TDBEdit* editTYPE = nullptr;
    ui::TDBLookupComboPlus* cboSPECIALIST = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

quint32 AddCourseRecord(QWidget* owner);
bool EditCourseRecord(QWidget* owner, quint32 recno);
quint32 AddDeptRecord(QWidget* owner);
bool EditDeptRecord(QWidget* owner, quint32 recno);
quint32 AddVendorRecord(QWidget* owner);
bool EditVendorRecord(QWidget* owner, quint32 recno);
quint32 AddTaskTypeRecord(QWidget* owner);
bool EditTaskTypeRecord(QWidget* owner, quint32 recno);

// The modem port for dialing: the staff record whose NAME equals the login ID, else the settings'.
QString dialingPort(const QString& loginId);

}  // namespace admin
