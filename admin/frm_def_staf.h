#pragma once
// The staff editor: one STAF.DBF record with its contact data, login, password, the access level in
// each of the eight modules, the personal notification settings and the escalation setting.
//
// PASSWORD never holds a password: a typed password is stored in its one-way form (core/password.h)
// and the stored value is never shown. The field starts empty; left untouched, the stored value stays;
// emptied on purpose, the member has no password.

#include <QDialog>
#include <array>

#include "admin/code_record_dialog.h"
#include "core/access_level.h"

class QComboBox;
class QLineEdit;

namespace ui {
class TDBGrid;
}

namespace admin {

class TfrmDefStaf : public TCodeRecordDialog {
    Q_OBJECT
public:
    explicit TfrmDefStaf(QWidget* owner);

    static const std::array<const char*, core::kModuleCount>& rightFields();
    // Selects in each box the text of the level the record `source` holds (0 counts as 1).
    void loadLevels(data::TTable& source);

    ui::TDBEdit* editNAME = nullptr;
    QLineEdit* editPASSWORD = nullptr;
    std::array<QComboBox*, core::kModuleCount> cboRights{};
    QPushButton* btnCopySecurity = nullptr;
    QPushButton* btnNotify = nullptr;
    QPushButton* btnEscalation = nullptr;
    data::TTable* tblPick = nullptr;   // a second cursor for Copy Security
    data::TTable* tblLogin = nullptr;  // a second cursor on the LOGIN tag for the uniqueness test

    // "Login ID is already in use" when another staff record has the login ID (any letter case).
    bool checkLoginUnique();

    void btnCopySecurityClick();

protected:
    bool checkBeforeOk() override;
    void showEvent(QShowEvent* event) override;

private:
    void storeLevels();
    std::array<int, core::kModuleCount> loaded_{};
    bool passwordTouched_ = false;
};

class TfrmNotifyOpts : public QDialog {
    Q_OBJECT
public:
    TfrmNotifyOpts(QWidget* owner, data::TDataSource* staff);
    QComboBox* cboPORT = nullptr;
    QPushButton* btnOK = nullptr;
    // The controls hand what they hold to the staff record however the dialog closes.
    void done(int result) override;

private:
    data::TDataSource* staff_;
};

class TfrmEscalation : public QDialog {
    Q_OBJECT
public:
    TfrmEscalation(QWidget* owner, data::TDataSource* staff, const QString& dataDirectory);
    ~TfrmEscalation() override;
    ui::TDBLookupComboPlus* cboESCALATETO = nullptr;
    ui::TDBEdit* editESCALATDAY = nullptr;
    QPushButton* btnOK = nullptr;
    void done(int result) override;

private:
    data::TDataSource* staff_;
    data::TTable tblStaf_;
};

class TfrmPickList : public QDialog {
    Q_OBJECT
public:
    TfrmPickList(QWidget* owner, data::TTable* table, const QStringList& columns);
    ui::TDBGrid* dbgList = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    data::TTable* table_;
    quint32 start_ = 0;
};

quint32 AddStaffRecord(QWidget* owner);
bool EditStaffRecord(QWidget* owner, quint32 recno);
void ShowNotifyOpts(TfrmDefStaf* owner);
void ShowEscalation(TfrmDefStaf* owner);
// Shows the pick list over `table` (columns: its visible fields when empty); true for "&OK".
bool PickFromList(QWidget* owner, data::TTable* table, const QStringList& columns = {});

}  // namespace admin
