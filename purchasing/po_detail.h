#pragma once
// TfrmPODetail: the window of one purchase order, opened by the list on a new order (appended) or an
// existing one (locked). It numbers new orders, keeps the lines with the order when its number changes,
// turns received goods into unassigned equipment, dials the vendor and prints the order. Lines are
// stored as soon as they are added or edited; the order record waits for Save, and Cancel (or the close
// box) puts everything back. The class keeps its unqualified name: the main window finds it by it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "purchasing/po_detail_rules.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TAccessControl;
class TfrmPOBrowse;

namespace report {
class TCrpe;
}
namespace data {
class TTable;
}
namespace ui {
class TDBGrid;
class TDBNavigator;
class TDBLookupComboPlus;
class TDBEdit;
class TDBDateEdit;
class TDBMemo;
}  // namespace ui

namespace purchasing {
class TdmPO;
// Registers TfrmPODetail as the list's order window.
void registerPODetailWindow();
}  // namespace purchasing

class TfrmPODetail : public QWidget {
    Q_OBJECT
public:
    // `owner` is the list (hidden while this window is open; may be null in tests).
    TfrmPODetail(QWidget* owner, TAccessControl* access, purchasing::TdmPO* module = nullptr);
    ~TfrmPODetail() override;

    enum class Result { None, OK, Cancel };
    Result result() const { return result_; }

    QWidget* Panel2;
    QLineEdit* editPONUM;
    ui::TDBLookupComboPlus* dcboRESPONS;
    ui::TDBDateEdit* deditPODATE;
    ui::TDBDateEdit* deditREQUIRED;
    ui::TDBDateEdit* dEditRECEIVED;
    ui::TDBLookupComboPlus* dcboVendor;
    ui::TDBEdit* EditPHONE;
    ui::TDBEdit* EditCOMMENT;
    QPushButton* btnReceived;
    QPushButton* btnTax;
    QPushButton* btnDialer;
    QTabWidget* pcDETAIL;
    QWidget* tsUserFields;
    QWidget* tsShipBill;
    ui::TDBNavigator* DBNavigator;
    QPushButton* btnAddItem;
    QPushButton* btnEditItem;
    QPushButton* btnDelete;
    ui::TDBGrid* dbgPOITEMS;
    QLabel* pnlNoItems;
    ui::TDBMemo* dbMemoNOTES;
    ui::TDBMemo* dbMemoShipto;
    ui::TDBMemo* dbmemoBILLTO;
    QPushButton* btnCancel;
    QPushButton* btnClose;
    QPushButton* btnPrint;

    // Numbering, renumbering, storing and Cancel.
    purchasing::PODetailRules& rules() { return *rules_; }
    QString VendorOnEnter;
    report::TCrpe* ReportEngine = nullptr;

    void EditPONUMExit();
    void btnCloseClick();
    // Save without the close: false (the window stays, told why) when the order cannot be stored.
    bool saveOrder();
    // Exit's question: an order holding unsaved changes (new, renumbered, its lines changed, a field
    // changed or being typed) asks "Save the changes to Purchase Order #n?"; Yes stores it as Save
    // does, No lets the changes go, Cancel stays. Cancel and the close box ask nothing.
    Q_INVOKABLE bool closeQuery();
    void btnCancelClick();
    void btnPrintClick();
    void btnReceivedClick();
    void btnTaxClick();
    void btnAddItemClick();
    void btnEditItemClick();
    void btnDeleteClick();
    void dsPOItemDataChange();
    void dcboVendorEnter();
    void dcboVendorExit();
    void btnDialerClick();
    void pcDETAILChange();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QWidget* buildHeader();
    QWidget* buildUserFields();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void cancelOrder();
    void closeWindow();
    bool lineSelected();
    bool lockOrderForLines();
    bool editOrder();
    bool readOnly() const;
    bool commitControls();
    void applyRights();
    void refreshUserCaptions();

    TAccessControl* access_;
    purchasing::TdmPO* module_;
    QPointer<QWidget> owner_;  // the list, which Close All may close first
    data::TTable* tblNConfig_ = nullptr;
    QList<QLabel*> userLabels_;
    std::unique_ptr<purchasing::PODetailRules> rules_;
    Result result_ = Result::None;
    bool closing_ = false;
};
