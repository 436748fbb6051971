#pragma once
// TfrmHDBrowse: the help desk's list of work orders, its entry point. It shows dmHD->tblTasks in a grid,
// restricted to open, closed or all orders, to the user's own orders for a Login-ID Only user, and to
// the criteria of the filter dialog. From it the user adds, edits, finds and deletes work orders.
// Half a second after it opens it may tell the user how many of his work orders are overdue.
//
// Outside the helpdesk namespace because the main window finds its windows by their class names.

#include <QString>
#include <QWidget>
#include <functional>

#include "helpdesk/work_order_filter.h"

class QMdiArea;
class QPushButton;
class QRadioButton;
class QTimer;
class TAccessControl;
class TfrmHDFilterDlg;

namespace report {
class TCrpe;
}

namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

class TfrmHDBrowse : public QWidget {
    Q_OBJECT
public:
    // What the list needs of the main window.
    struct Host {
        // True when the user may use no module but the help desk: closing the list then ends the program.
        std::function<bool()> onlyHelpDesk;
        std::function<void()> exitProgram;  // the main window's FileExit
        std::function<void(QWidget* owner)> showQuickStat;
    };

    // dmHD must exist. `access` is the logged-in user (null: read-only, no base filter).
    TfrmHDBrowse(TAccessControl* access, Host host, QWidget* parent = nullptr);
    ~TfrmHDBrowse() override;

    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator;
    QRadioButton* optOpen;
    QRadioButton* optClosed;
    QRadioButton* optAll;
    QPushButton* btnFind;
    QPushButton* btnFilter;
    QPushButton* btnPrint;
    QPushButton* btnQuickStat;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnClose;
    QWidget* pnlLower;
    QTimer* Timer1;
    TfrmHDFilterDlg* filterDialog;
    report::TCrpe* ReportEngine = nullptr;  // made by the first print, owned by the list

    QString baseFilter() const { return BaseFilter; }
    helpdesk::WorkOrderView view() const;

    void ApplyHelpDeskBrowseRights();
    void optFilterClick();
    void btnEditClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnFindClick();
    // The Find command for a given text (what the input box returns).
    void findWorkOrder(const QString& text);
    void btnFilterClick();
    // Prints the selected work order as it is stored (nothing is posted).
    void btnPrintClick();
    void btnQuickStatClick();
    void btnCloseClick();
    void Timer1Timer();

    // The messages of Find.
    static QString notFoundText(const QString& typed) {
        return QStringLiteral("WO Number %1 not found").arg(typed);
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void applyColumns(helpdesk::WorkOrderView view);
    // True when there is a current record to act on (see the list's selected record rule).
    bool selectedRecord();
    void openOrder();

    TAccessControl* access_;
    Host host_;
    QString BaseFilter;
};

// Creates the list as an MDI child of the main window's area when one is given, else as a window.
TfrmHDBrowse* CreateHDBrowse(TAccessControl* access, TfrmHDBrowse::Host host, QMdiArea* area);
