#pragma once
// The workstation selector: a modal dialog in which the user picks a workstation of WORKSTAT.DBF by
// name or by number. Choosing in one box fills the other with the same workstation's value; OK accepts
// only a number that belongs to a workstation, and the dialog then reports that workstation's number
// and name, so the two always belong together.

#include <QDialog>
#include <QString>

#include "platform/data/data_source.h"
#include "platform/data/table.h"

class QLabel;
class QPushButton;

namespace ui {
class TDBLookupComboPlus;
}

class TfrmWSSelectorDlg : public QDialog {
    Q_OBJECT
public:
    // Opens WORKSTAT.DBF of the current directory read-only; engine errors pass through.
    explicit TfrmWSSelectorDlg(QWidget* parent = nullptr);
    ~TfrmWSSelectorDlg() override;

    // Looks the number box's text up; closes with OK when it is a workstation.
    void BtnOKClick();

    // After OK: the workstation chosen.
    int selectedNumber() const { return selectedNumber_; }
    QString selectedName() const { return selectedName_; }

    data::TTable tblWorkStat;
    data::TDataSource dsWorkStat{&tblWorkStat, nullptr};
    // The name list in name order on a second cursor of the same table, so that each box keeps its own
    // order.
    data::TTable tblWorkStatByName;
    data::TDataSource dsWorkStatByName{&tblWorkStatByName, nullptr};

    QLabel* lblName;
    ui::TDBLookupComboPlus* cboName;
    QLabel* lblWSNum;
    ui::TDBLookupComboPlus* cboWSNum;
    QPushButton* BtnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A value settled in `from`: put the same workstation's `otherField` into `to`.
    void chosen(ui::TDBLookupComboPlus* from, data::TTable& source, const QString& value,
                ui::TDBLookupComboPlus* to, const QString& otherField);

    int selectedNumber_ = 0;
    QString selectedName_;
    bool cursorPushed_ = false;
};

// Shows the selector. OK: stores the chosen number in `wsNum` and returns true. Cancel: returns false
// and leaves `wsNum` as it was.
bool SelectWorkStationNumber(QWidget* owner, int& wsNum);

// Shows the selector under an hour-glass cursor. OK: sets `name` to the chosen workstation's name and
// returns its number. Cancel: sets `name` to empty and returns -1.
int SelectWorkStation(QWidget* owner, QString& name);
