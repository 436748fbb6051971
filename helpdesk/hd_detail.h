#pragma once
// TfrmHDDetail: the window in which one work order is created or edited. It edits the shared current
// record of dmHD->tblTasks directly (every data-aware control is bound to dmHD->dsTasks) and owns no
// copy of the work order.
//
// The work-order list opens it with OpenHDDetail after it has either appended a blank record (a new
// order: the window numbers and stamps it) or locked the record under its cursor (an existing order).
// While the window is active the list's window is hidden; when the window goes, the list is shown
// again and brought to the front. The window ends by Save, which stamps and posts the record, or by
// any other way (Cancel, the close box, Close All, closing the list or the main window), which cancels
// the pending edit and so releases the record's lock.
//
// The class lives outside the helpdesk namespace because the main window finds its windows by their
// class names ("TfrmHDDetail").

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "helpdesk/work_order_time.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class TAccessControl;

namespace ui {
class TDBEdit;
class TDBDateEdit;
class TDBGrid;
class TDBLookupComboPlus;
class TDBMemo;
class TDBNavigator;
class TDBText;
}  // namespace ui

namespace core {
class TDialer;
}

namespace data {
class TApollo;
class TDataSource;
class TTable;
class TField;
}  // namespace data

namespace helpdesk {
class WorkOrderNotifier;
class TWorkOrderSearchPage;
}  // namespace helpdesk

namespace report {
class TCrpe;
}

class TfrmHDDetail : public QWidget {
    Q_OBJECT
public:
    // `owner` is the list window that opened it (may be null); `access` the logged-in user (null: the
    // window is read-only). dmHD must exist. A new order (tblTasks inserting) is numbered and stamped.
    TfrmHDDetail(QWidget* owner, const TAccessControl* access);
    ~TfrmHDDetail() override;

    // --- controls this window relies on ---
    QMenuBar* MainMenu1;
    QTabWidget* PageControl1;
    QWidget* tabDetail;
    QWidget* TabUser;
    QWidget* tabEquip;
    QWidget* tabConfig;
    QWidget* tabHistory;
    QWidget* tabSearch;

    QWidget* pnlGenUpper;
    ui::TDBEdit* dbeWONUM;
    ui::TDBEdit* dbeTask;
    ui::TDBLookupComboPlus* cboType;
    ui::TDBLookupComboPlus* cboRequestor;
    ui::TDBEdit* editWSNUM;
    ui::TDBLookupComboPlus* cboDept;
    ui::TDBLookupComboPlus* cboDeptNum;
    ui::TDBLookupComboPlus* cboLocation;
    ui::TDBEdit* dbePhone;
    ui::TDBEdit* dbePhoneExt;
    QPushButton* btnDialer;
    ui::TDBLookupComboPlus* cboRespons;
    ui::TDBLookupComboPlus* cboPriority;
    ui::TDBDateEdit* RequestedDate;
    ui::TDBDateEdit* AssignDate;
    ui::TDBDateEdit* DueDate;
    ui::TDBDateEdit* CompletedDate;
    QPushButton* sbtnComplete;
    ui::TDBEdit* dbeditHours;
    ui::TDBEdit* dbeditCharge;

    QWidget* pnlMemos;
    QLabel* lblDesc;
    ui::TDBMemo* dbmDesc;
    QLabel* lblRes;
    ui::TDBMemo* dbmRes;
    QPushButton* btnSolutions;
    QPushButton* btnKbase1;
    QPushButton* btnKbase2;
    QPushButton* btnKbase3;

    // User Fields, Equipment, Config Info, WO History and Search pages: their tools come later.
    QList<ui::TDBEdit*> userFieldEdits;
    QList<QLabel*> userFieldLabels;
    QWidget* pnlEquip;
    ui::TDBGrid* gridWSITEMS;
    ui::TDBNavigator* navWSItems;
    QRadioButton* optAllItems;
    QRadioButton* optHardware;
    QRadioButton* optSoftware;
    QPushButton* btnAttach;
    QPushButton* btnView;
    QWidget* pnlConfig;
    QTabBar* TabSet1;
    QStackedWidget* nbConfig;
    ui::TDBGrid* DBGrid1;
    ui::TDBMemo* dbmHistDesc;
    ui::TDBMemo* dbmHistRes;
    QLabel* lblRecCnt;
    helpdesk::TWorkOrderSearchPage* searchPage;  // the Search page (tabSearch)
    QLabel* lblNoEquip;  // "No Information Available for This WorkStation"
    QLabel* lblNoConfig;
    QList<QPushButton*> btnViewF;  // btnViewF1 .. btnViewF10 (tags 1 to 10)
    QPushButton* Button6;          // "Audit History"
    QPushButton* btnViewEXE;
    data::TTable* tblHistory;  // TASKS.DBF read-only, tag WO_NUM; opened by the first page change
    data::TApollo* apHistory;
    data::TDataSource* dsHistory;
    QAction* HotKey;  // F5: the time stamp in the focused memo
    core::TDialer* Dialer1;

    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnPrint;
    ui::TDBText* ModiByDBText;
    ui::TDBText* ModiDateDBText;
    ui::TDBText* ModiTimeDBText;

    helpdesk::WorkOrderNotifier* notifier;

    // --- private state, readable for the tools of the window ---
    int OpenedNumber = 0;    // WO_NUM when the window was created (0 when unreadable)
    bool Saving = false;     // while Save runs; the add-a-code questions stay silent meanwhile
    int ElapsedMinutes = 0;  // of the last CalcElapsedTime
    QString KeptRequestor, KeptType, KeptDeptNum, KeptDept;
    report::TCrpe* ReportEngine = nullptr;  // made by the first print, owned by the window
    // Whether the history page has queried since the last work-order window was created.
    static inline bool HistoryQueried = false;

    // The solutions window and the item viewer come with the knowledge-base tools; they register
    // here. showSolutions returns true when a solution was copied into the resolution; `access` is the
    // window's user (null: read-only), whose rights decide what the browser allows.
    static inline std::function<bool(QWidget* owner, const QString& task, const TAccessControl* access)>
        showSolutions;
    static inline std::function<void(QWidget* owner)> showItemViewer;

    // True when the user's help-desk right is Read Only: nothing in the window changes the record
    // (and printing must not post it).
    bool readOnlyAccess() const { return readOnly_; }
    // Whether the requestor's workstation was found (the Config Info page is usable).
    bool tabConfigEnabled() const;

    // --- handlers ---
    void FormShow();
    void FormActivate();
    // The end of the window (run when it closes): the list's cursor goes to the first order when the
    // order on it is no longer the one the window opened with, and the list is shown again in front.
    void FormDestroy();
    void btnSaveClick();
    // Stamps and posts the work order; false (the window stays, told why) when it cannot be stored.
    bool saveOrder();
    void btnCancelClick();
    // Exit's question: a work order holding unsaved changes (what the field being typed holds
    // included) asks "Save the changes to Work Order #n?"; Yes saves, No lets them go, Cancel stays.
    // Its own Cancel and close box ask nothing.
    Q_INVOKABLE bool closeQuery();
    // Prints the work order; unsaved changes are saved first (never at Read Only level), and the
    // window goes on editing.
    void btnPrintClick();
    void sbtnCompleteClick();
    void cboRequestorEnter();
    void cboRequestorExit();
    void cboTypeEnter();
    void cboTypeExit();
    void editWSNUMExit();
    void pnlMemosResize();
    void cboDeptEnter();
    void cboDeptExit();
    void cboDeptNumEnter();
    void cboDeptNumExit();
    void PageControl1Change();
    void TabSet1Change();
    void btnViewF1Click(int tag);  // all ten View buttons
    void Button6Click();
    void btnViewEXEClick();
    void optFilterClick();
    void btnAttachClick();
    void btnViewClick();
    void btnSolutionsClick();
    void btnKbaseClick(int n);  // btnKbase1Click .. btnKbase3Click
    void btnDialerClick();
    // Sets up Dialer1 for the telephone of the order; false when there is no number to dial.
    bool prepareDial();
    void HotKeyClick();
    void pnlHistMemoResize();
    // The elapsed time from the open to the close stamps; sets ElapsedMinutes and returns the text.
    QString CalcElapsedTime(const QString& openTime, const QString& closeTime, const QDate& openDate,
                            const QDate& closeDate);
    void ApplyHelpDeskDetailRights();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildDetailPage();
    QWidget* buildUserPage();
    QWidget* buildEquipPage();
    QWidget* buildConfigPage();
    QWidget* buildHistoryPage();
    QWidget* buildSearchPage();
    void bindControls();
    void FormCreate();
    void stampNewOrder();
    void setTabConfigEnabled(bool on);
    // Puts the work order into edit when it is not being edited yet; false (and said why) when the
    // record cannot be locked or the user may not change it.
    bool ensureEditing();
    // Cancels the pending edit or insert of the work order (the lock goes with it). Errors are shown
    // only when `report` is set.
    void settleAsCancel(bool report);
    // The window that hides while this one is open: the owner's child-window frame, or the owner.
    QWidget* ownerFrame() const;
    bool lookUpRequestor(const QString& name);
    void copyWorkstationFacts(bool withName);
    void buildToolConnections();
    void queryHistory();
    qint64 orderWsNum() const;
    data::TTable* tasks() const;
    data::TField* task(const char* name) const;

    QPointer<QWidget> owner_;
    const TAccessControl* access_;
    bool readOnly_ = false;
    bool shown_ = false;
    bool settled_ = false;  // saved or cancelled: nothing is left pending for the close to settle
};

// Creates the work-order window for the record dmHD->tblTasks stands on (appended or locked by the
// caller) and shows it: as a child window of the owner's multiple-document area when the owner sits in
// one, else as a window of its own.
TfrmHDDetail* OpenHDDetail(QWidget* owner, const TAccessControl* access);
