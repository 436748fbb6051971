#pragma once
// TfrmQuickStat: tells the logged-in user how many of the work orders the list shows are assigned to
// him, and how many of those are overdue, due today and due tomorrow.
//
// Outside the helpdesk namespace like the list that opens it.

#include <QDate>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace data {
class TTable;
}

namespace helpdesk {

struct QuickStatCounts {
    int open = 0;
    int overdue = 0;
    int dueToday = 0;
    int dueTomorrow = 0;
};

// Counts the records `tasks` shows (its current filter) assigned to `userName` (letter case and blanks
// at both ends aside). Due dates outside 1980-2099 count as no due date.
QuickStatCounts countQuickStat(data::TTable* tasks, const QString& userName, const QDate& today);

// "You have  n  Work Order<s> <what>": the singular for exactly one only.
QString quickStatLine(int count, const QString& what);

}  // namespace helpdesk

class TfrmQuickStat : public QDialog {
    Q_OBJECT
public:
    // Counts the records of dmHD->tblTasks for `userName` at once.
    TfrmQuickStat(const QString& userName, QWidget* owner = nullptr);

    QLabel* Label1;  // open
    QLabel* Label2;  // overdue
    QLabel* Label3;  // due today
    QLabel* Label4;  // due tomorrow
    QPushButton* BitBtn1;

    void FormCreate();
    void BitBtn1Click();

private:
    QString userName_;
};

// Shows the dialog modally; true when it was closed with OK.
bool ShowQuickStat(QWidget* owner, const QString& userName);
