#pragma once
// The configuration notebook: the one place where the four one-record settings tables (CONFIG.DBF,
// USERFLDS.DBF, AUDITCFG.DBF, Nconfig.dbf) are edited. It holds the record of all four locked while it
// is open, so two administrators never edit the settings at once, and OK writes back only the records
// that were changed. It also sets the main window's background picture, starts the report designer on
// the editable copies of the work-order and purchase-order forms, and browses for the knowledge-base
// programs.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <functional>

#include "platform/data/apollo.h"
#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace ui {
class TDBCheckBox;
class TDBComboBox;
class TDBEdit;
}  // namespace ui

namespace core {
class SettingsFile;
}

namespace admin {

// A file dialog as the notebook asks for one; the answer is the chosen file, empty when cancelled.
struct FileRequest {
    QString title;
    QString filter;  // Qt form: "Bitmaps (*.bmp);;Icons (*.ico)"
    QString directory;
    QString fileName;  // preset
};

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    // Opens and locks the four settings records of the current directory (FormCreate). When that
    // fails the reason has been shown and opened() is false: the notebook is not to be shown.
    explicit TfrmConfig(QWidget* owner = nullptr);
    ~TfrmConfig() override;

    bool opened() const { return opened_; }
    const std::filesystem::path& dataDirectory() const { return dataDirectory_; }

    // --- what the notebook reaches outside itself; tests replace these ---
    std::function<QString(const FileRequest&)> chooseFile;
    // Starts a program with its arguments, never through a shell; false when it did not start.
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    // vkwin.ini; the machine's own one unless a test sets another.
    std::function<core::SettingsFile()> settingsFile;

    // --- handlers ---
    void FormActivate();
    void PageControl1Change(int page);
    void btnOKClick();
    void btnCancelClick();
    void BitBtn1Click();
    void ButtonPOClick();
    void ButtonWOClick();
    void dbCheckBoxPOClick();
    void DBCheckBoxWOClick();
    void Button1Click() { browseKnowledgeBase(0); }
    void Button2Click() { browseKnowledgeBase(1); }
    void Button3Click() { browseKnowledgeBase(2); }

    // --- tables, each with its companion for the record lock ---
    data::TApolloEnv* env;
    data::TTable tblConfig, tblUser, tblAuditCfg, tblnotify;
    data::TApollo apConfig, apUser, apAuditCfg, apNotify;
    data::TDataSource dsConfig, dsUser, dsAuditCfg, dsNotify;

    // --- controls ---
    QTabWidget* PageControl1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // General
    ui::TDBCheckBox* dbcbHistoryLog;
    ui::TDBCheckBox* dbcbNewLogin;
    QPushButton* BitBtn1;
    // Inventory
    std::array<ui::TDBEdit*, 6> dbeItem;  // ITEM1 .. ITEM6
    std::array<ui::TDBEdit*, 6> dbeWork;  // WORK1 .. WORK6
    // Purchasing
    std::array<ui::TDBEdit*, 8> dbePO;  // PO_TEXT1 .. 4, PO_DATE1, 2, PO_NUM1, PO_INT1
    std::array<ui::TDBEdit*, 4> dbeShipTo;
    std::array<ui::TDBEdit*, 4> dbeBillTo;
    ui::TDBEdit* dbeTaxRate;
    ui::TDBCheckBox* dbcbPOAutoNum;
    ui::TDBCheckBox* dbcbPOOverdue;
    ui::TDBCheckBox* dbCheckBoxPO;
    QPushButton* ButtonPO;
    // Help Desk
    std::array<ui::TDBEdit*, 10> dbeWO;  // WO_TEXT1 .. 6, WO_DATE1, 2, WO_NUM1, WO_INT1
    ui::TDBCheckBox* dbcbEditWONum;
    ui::TDBCheckBox* dbcbWOOverdue;
    ui::TDBCheckBox* DBCheckBoxWO;
    QPushButton* ButtonWO;
    std::array<ui::TDBEdit*, 3> dbeKBaseName;
    std::array<ui::TDBEdit*, 3> dbeKBaseExe;
    std::array<QPushButton*, 3> btnKBase;  // Button1 .. Button3
    // Audit
    std::array<ui::TDBEdit*, 10> dbeFile;  // F1 .. F10
    // Notify
    ui::TDBComboBox* dbcEmailType;
    ui::TDBComboBox* dbcNetType;
    ui::TDBComboBox* dbcPort;
    ui::TDBComboBox* dbcBeepBaud;
    std::array<ui::TDBEdit*, 6>
        dbeBeep;  // BEEPINITST, BEEPDIALST, BEEPTODIAL, BEEPRETMSG, BEEPDELAY, BEEPTERMST
    ui::TDBComboBox* dbcAlphBaud;
    std::array<ui::TDBEdit*, 5> dbeAlph;  // ALPHINITST, ALPHDIALST, ALPHACCESS, ALPHPAGEID, ALPHMAXBLK

    // The paths F1 .. F10 as they were when the notebook opened.
    const std::array<QString, 10>& rememberedPaths() const { return remembered_; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGeneral();
    void buildInventory();
    void buildPurchasing();
    void buildHelpDesk();
    void buildAudit();
    void buildNotify();
    bool openAndLock();
    void closeTables();
    // Starts the report designer on the editable copy of a form (Edit PO / Edit WO).
    void editCustomForm(const QString& templateName, const QString& copyName);
    void browseKnowledgeBase(int row);

    std::filesystem::path dataDirectory_;
    std::array<QString, 10> remembered_;
    bool opened_ = false;
};

// Creates the notebook, shows it modally and frees it.
void ShowConfiguration(QWidget* owner);

}  // namespace admin
