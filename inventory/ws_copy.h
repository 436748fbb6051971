#pragma once
// TfrmCopyWS ("Work-Station Copy Utility"): makes copies of the workstation shown in the workstation
// window, each under the next free workstation number, optionally with copies of the items that window
// lists. Used to set up many identical workstations.

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;

namespace core {
class TProgressDlg;
}
namespace data {
class TTable;
}
namespace ui {
class TSpinEdit;
}

namespace inventory {

class TfrmCopyWS : public QDialog {
    Q_OBJECT
public:
    // `owner` is the workstation window: its caption shows the number search. The source is the
    // current (posted) record of dmInv->tblWorkStat; the items are those dmInv->tblWSItem lists.
    explicit TfrmCopyWS(QWidget* owner);
    ~TfrmCopyWS() override;

    ui::TSpinEdit* seCopies;      // "Number of Copies", 1 .. 9999
    QCheckBox* cbCopyComponents;  // "Copy Components"
    QPushButton* btnOK;
    QPushButton* btnCancel;

    data::TTable* tblWorkStat2;
    data::TTable* tblWSItem2;

    // Makes the copies, says how many were made and closes the dialog with OK.
    void btnOKClick();
    int copiesMade() const { return count_; }

    // Runs after each copy with the progress dialog still up (tests press its Cancel here).
    std::function<void(core::TProgressDlg&, int copiesMade)> afterCopy;

private:
    void copyOnce(const QVector<QVariant>& source, const QVector<quint32>& items, int wsNum);

    QWidget* owner_;
    int count_ = 0;
};

// Shows the copy utility modally for the workstation window `owner` and frees it.
void ShowCopyWorkStationDialog(QWidget* owner);

// Fills the PrintInventoryReport and ShowCopyWorkStation callouts with the printout and the copy
// utility above.
void registerWorkStationCopyAndPrint();

}  // namespace inventory
