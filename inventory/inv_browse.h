#pragma once
// TfrmInvBrowse ("Work-Stations"): the inventory module's list window, an MDI child listing the
// workstations in name order. From it workstations are opened, added, deleted, found, filtered and
// printed. It works on dmInv->tblWorkStat, which must exist when the window is made.
//
// The class lives outside the inventory namespace because the main window finds its windows by their
// class names ("TfrmInvBrowse").

#include <QWidget>

class QPushButton;
class TAccessControl;
class TfrmInvFilterDlg;

namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

class TfrmInvBrowse : public QWidget {
    Q_OBJECT
public:
    // `access` is the logged-in user (null: treated as Read Only).
    explicit TfrmInvBrowse(const TAccessControl* access, QWidget* parent = nullptr);
    ~TfrmInvBrowse() override;

    ui::TDBGrid* DBGrid1;
    ui::TDBNavigator* DBNavigator1;
    QPushButton* btnPrint;
    QPushButton* btnFilter;
    QPushButton* btnFind;
    QPushButton* btnEdit;
    QPushButton* btnAdd;
    QPushButton* btnClose;
    QPushButton* btnDelete;
    // Created with the window and kept, so its entries survive between uses.
    TfrmInvFilterDlg* FilterDlg;

    // Locks the current workstation and opens the workstation window on it.
    void btnEditClick();
    // Appends a workstation and opens the workstation window on it.
    void btnAddClick();
    // Locks, asks "Delete record?", deletes (the items move to 999999) and removes the captured files.
    void btnDeleteClick();
    void btnPrintClick();
    void btnFindClick();
    void btnFilterClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The ten captured files of a deleted workstation: data/<number>.F1 .. .F10.
    void removeCapturedFiles(int wsNum);

    const TAccessControl* access_;
    bool placed_ = false;
};
