#pragma once
// TfrmQuickStatPO: how many orders of the list are open, overdue, due today and due tomorrow.

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;

namespace purchasing {

class TdmPO;

class TfrmQuickStatPO : public QDialog {
    Q_OBJECT
public:
    // Counts the records of the list's table as of `now`.
    TfrmQuickStatPO(QWidget* owner, TdmPO* module, const QDateTime& now = QDateTime::currentDateTime());

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QPushButton* btnOK;
};

// Shows the statistics modally; true when closed with OK.
bool ShowQuickStatPO(QWidget* owner);

}  // namespace purchasing
