#pragma once
// TfrmPOBrowse: the purchase-order list, the purchasing module's entry point. It lists open, received
// or all orders (under the filter dialog's criteria), and from it the user adds, edits, finds, deletes
// and prints orders, and sees the quick statistics. Once per login it says how many open orders are
// overdue. The class keeps its unqualified name: the main window finds the list by it.

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TAccessControl;

namespace report {
class TCrpe;
}
namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

namespace purchasing {
class TdmPO;
class TfrmFilterDlg;

enum class POView { Open, Closed, All };

// How each view arranges the list: the grid's columns in order, the index tag and the caption.
struct POViewLayout {
    QStringList columns;
    QString indexTag;
    QString caption;
    bool quickStatVisible;
};
POViewLayout poViewLayout(POView view);
// The status condition a view hands the filter dialog as its base.
QString poViewBase(POView view);

}  // namespace purchasing

class TfrmPOBrowse : public QWidget {
    Q_OBJECT
public:
    // `access` gives the user's purchasing right and the once-per-login overdue notice (may be null:
    // full rights, no notice). Works on `module` (dmPO unless given).
    explicit TfrmPOBrowse(TAccessControl* access, QWidget* parent = nullptr,
                          purchasing::TdmPO* module = nullptr);
    ~TfrmPOBrowse() override;

    purchasing::TdmPO* module() const { return module_; }
    TAccessControl* accessControl() const { return access_; }
    purchasing::POView view() const;

    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator;
    QRadioButton* rbOpen;
    QRadioButton* rbClosed;
    QRadioButton* rbAll;
    QToolButton* btnQuickStat;
    QPushButton* btnPrint;
    QPushButton* btnFilter;
    QPushButton* btnFind;
    QWidget* pnlLower;
    QWidget* pnlButtons;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnClose;
    QTimer* Timer1;

    purchasing::TfrmFilterDlg* FilterDialog = nullptr;
    report::TCrpe* ReportEngine = nullptr;

    // `fromButton`: the click came from a radio button (the grid takes the focus).
    void AdjustFilter(bool fromButton = false);
    // True when the list stands on an order (past the end it moves to the last one).
    bool currentOrder();
    void btnEditClick(bool adding);
    void btnDeleteClick();
    void btnFindClick();
    void btnFilterClick();
    void btnPrintClick();
    void btnQuickStatClick();
    void btnCloseClick();
    void pnlLowerResize();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormShow();
    // Hands the list's record to the order window; cancels it (releasing the lock) when that fails.
    void openDetail();
    // Puts the current order into edit (its record lock); false, after the lock message, when refused.
    bool lockCurrent();

    TAccessControl* access_;
    purchasing::TdmPO* module_;
};
