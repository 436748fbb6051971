#pragma once
// TfrmInvDetail ("Work-Station Information"): the MDI child in which one workstation of WORKSTAT.DBF is
// created or edited with its items. It allocates the numbers of new workstations and carries a changed
// number to the workstation's items, audit result files and training history. It works on the current
// record of dmInv->tblWorkStat, which the list has locked (Edit), appended (Add) or found (unlocked).
//
// Outside the inventory namespace: the main window finds its windows by class name.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QLabel;
class QPushButton;
class QTabWidget;
class TAccessControl;

namespace core {
class TCurrencyEdit;
class TDialer;
}  // namespace core
namespace data {
class TTable;
}
namespace inventory {
class WorkStationSession;
}
namespace ui {
class TDBEdit;
class TDBGrid;
class TDBLookupComboPlus;
class TDBMemo;
class TDBNavigator;
}  // namespace ui

class TfrmInvDetail : public QWidget {
    Q_OBJECT
public:
    // `owner` (the workstation list) is hidden while the window is open. `access` null: Read Only.
    TfrmInvDetail(const TAccessControl* access, QWidget* owner);
    ~TfrmInvDetail() override;

    QTabWidget* pcDETAIL;
    QWidget* tsItems;
    QWidget* pnlHeader;
    QWidget* pnlUserInfo;
    QWidget* tsConfig;
    QWidget* tsLan;
    ui::TDBGrid* gridWSITEMS;
    ui::TDBEdit* editName;
    ui::TDBLookupComboPlus* cboDept;
    ui::TDBLookupComboPlus* cboDeptNum;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBLookupComboPlus* cboNetwork;
    ui::TDBEdit* editPhone;
    ui::TDBEdit* editPhoneExt;
    QPushButton* btnPhone;  // "P&hone": dials the workstation's telephone number
    ui::TDBEdit* editEMail;
    QPushButton* btnEMail;         // "&E-Mail"
    QList<QLabel*> lblUserFields;  // captions of ID_1 .. ID_6 from USERFLDS.DBF WORK1 .. WORK6
    ui::TDBMemo* memoNote;
    core::TCurrencyEdit* ceditWSNUM;
    QPushButton* btnClose;  // "&Save"
    QPushButton* btnCopy;
    QPushButton* btnPrint;
    QPushButton* btnCancel;
    QList<QPushButton*> btnView;  // "View" 1 .. 10 of the File Info page
    QPushButton* btnViewExe;
    QPushButton* btnAuditHistory;

    // Graphic page.
    QWidget* tsGraphic;
    ui::TDBEdit* editGraphic;
    QPushButton* btnBrowseGraphic;
    QCheckBox* cbStretch;  // "Stretch Image"
    QLabel* imgGraphic;

    core::TDialer* Dialer1;
    // What actually dials (the dialer set up for the call); tests look at the dialer instead.
    std::function<void(core::TDialer&)> dial;
    // The "Open Graphic File" dialog: the chosen file, or empty when the user cancelled.
    std::function<QString(QWidget* owner)> chooseGraphicFile;
    static QString chooseGraphicFileWithDialog(QWidget* owner);

    // Items page.
    ui::TDBNavigator* navItems;
    QButtonGroup* optFilter;  // ids: ItemFilter
    QRadioButton* optAll;
    QRadioButton* optHardware;
    QRadioButton* optSoftware;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnMark;
    QPushButton* btnTransfer;
    QPushButton* btnDelete;

    // What the item commands open: the item editor on a new or the current (locked) item, and the
    // workstation selector (true with the chosen number).
    std::function<bool(QWidget* owner)> addItem;
    std::function<bool(QWidget* owner)> editItem;
    std::function<bool(QWidget* owner, int& wsNum)> selectWorkStation;

    enum ItemFilter { ifAll = 0, ifHardware = 1, ifSoftware = 2 };
    // The items query of workstation `wsNum` under a filter.
    static QString itemsQuery(int wsNum, ItemFilter filter);
    ItemFilter itemFilter() const;
    // ITEM.DBF record numbers (decimal) of the items marked in this window.
    const QStringList& markedList() const { return marked_; }

    void btnAddClick();
    void btnEditClick();
    void btnMarkClick();
    void btnTransferClick();
    void btnDeleteClick();
    // The filter changed; `clicked` when the user clicked the group itself.
    void optFilterClick(bool clicked = true);
    // Unmarks the workstation's items (when an existing workstation opens).
    void ClearItemMarks();
    // Unmarks the items marked in this window and empties the list.
    void ClearListedMarks();

    // The window's own tables: training history (renumbered when a changed number is stored, owned by
    // the window's rules) and the notification settings.
    data::TTable* tblUpdTraining;
    data::TTable* tblNConfig;

    const TAccessControl* accessControl() const { return access_; }
    int currentNumber() const;
    int openingNumber() const;
    bool isNew() const;
    bool busy() const { return busy_; }
    // The user's Inventory right is Read Only.
    bool readOnly() const;

    // Moves the items cursor to ITEM.DBF record `recno` (0: the first item).
    void showItem(quint32 recno);

    // The number edit was left: takes the typed number when it is free and carries the items (and the
    // audit files of an existing workstation) over to it.
    void ceditWSNUMExit();
    void btnCloseClick();   // Save
    void btnCancelClick();  // Cancel
    // Exit's question: a workstation holding unsaved changes (new, renumbered, or a field changed,
    // what the field being typed holds included) asks "Save the changes to Work-Station #n?"; Yes
    // stores it as Save does, No lets the changes go, Cancel stays. Cancel and the close box ask nothing.
    Q_INVOKABLE bool closeQuery();
    void btnPrintClick();   // stores the workstation (as Copy does) and prints it
    void btnCopyClick();
    void btnViewClick(int k);
    void btnPhoneClick();
    void btnEMailClick();
    void btnBrowseGraphicClick();
    // Loads the picture named by GRAPHIC (a file that cannot be read leaves the picture empty).
    void loadGraphic();
    // Stretches the picture over the page, or shows it at its own size, centred.
    void cbStretchClick();
    // Reads USERFLDS.DBF again and captions the user-defined fields.
    void refreshUserFields();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildItemsPage();
    // Settles on the item the commands work on; false when there is none.
    bool currentItem();
    // Moves the current item to `target` (history row when `logged`); the item leaves the list.
    void transferItem(int target, bool logged);
    void deleteItem(bool logged);
    // Runs `action` on each item of the marked list; those it fails on stay marked and listed. Returns
    // the first failure's message, or empty.
    QString forEachMarked(const std::function<void()>& action);
    QWidget* buildUserInfo();
    QWidget* buildConfigInfo();
    QWidget* buildLanInfo();
    QWidget* buildFileInfo();
    QWidget* buildGraphic();
    void pageChanged(int index);
    // The port of the logged-in user's staff record, else that of NCONFIG.DBF.
    QString dialingPort();
    // A Location or Network value typed that its code table lacks: offered for adding (not while busy).
    void offerCodeValue(ui::TDBLookupComboPlus* combo, data::TTable* codes, const QString& value);
    // Save, Cancel, Print and Copy run busy: the lookup boxes then add nothing to the code tables.
    void setBusy(bool on);
    void setNumberCaption();
    void applyItemsQuery();
    void applyRights();
    void settleNumberEdit(QPushButton* button);
    void departmentChosen();
    void departmentNumberChosen();

    const TAccessControl* access_;
    QPointer<QWidget> owner_;  // the list, which Close All may close first
    // Numbering, storing and undoing: the window's rules on the tables.
    std::unique_ptr<inventory::WorkStationSession> session_;
    bool busy_ = false;
    bool settled_ = false;  // Save or Cancel ran: closing needs no undo
    bool placed_ = false;
    QStringList marked_;  // ITEM.DBF record numbers marked in this window
};
