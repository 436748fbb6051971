#pragma once
// TfrmTRBrowse: the training module's people list (caption "Training"), one row per workstation record
// of dmTraining in name order. From here a person's training window is opened and the person's training
// history printed; the filter dialog narrows the list.
//
// The class lives outside the training namespace because the main window finds its windows by their
// class names ("TfrmTRBrowse").

#include <QPointer>
#include <QWidget>

#include "training/tr_filter_dlg.h"

class QPushButton;
class TAccessControl;

namespace ui {
class TDBGrid;
class TDBNavigator;
}  // namespace ui

class TfrmTRBrowse : public QWidget {
    Q_OBJECT
public:
    // dmTraining must exist. `access` is the logged-in user (null: read-only rights).
    explicit TfrmTRBrowse(const TAccessControl* access, QWidget* parent = nullptr);
    ~TfrmTRBrowse() override;

    const TAccessControl* accessControl() const { return access_; }

    void btnEditClick();
    void btnPrintClick();
    void btnFilterClick();

    // The filter dialog, once it has been made.
    TfrmTRFilterDlg* filterDialog() const { return filterDlg_; }

    ui::TDBNavigator* DBNavigator1;
    ui::TDBGrid* DBGrid1;
    QPushButton* btnEdit;
    QPushButton* btnClose;
    QPushButton* btnPrint;
    QPushButton* btnFilter;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TAccessControl* access_;
    QPointer<TfrmTRFilterDlg> filterDlg_;
    bool placed_ = false;
};
