#pragma once
// Counting the orders of the purchase-order list by due date, for the quick statistics and the
// once-per-login overdue reminder. Only due dates in the years 1980 to 2099 count; an empty one
// counts for nothing but "open".

#include <QDate>
#include <QString>
#include <QStringList>

namespace data {
class TTable;
}

namespace purchasing {

struct POStats {
    int open = 0;
    int overdue = 0;  // today is later than the due date
    int dueToday = 0;
    int dueTomorrow = 0;
};

// Walks the records the list's table shows now (its query), grid updates stopped, and leaves it on
// its first record.
POStats countPOStats(data::TTable& purch, const QDate& today);

// The four lines of the quick statistics ("There are  3  Purchase Orders open" ...).
QStringList quickStatLines(const POStats& stats);
// The reminder for n overdue orders; empty when there are none.
QString overdueReminderText(int overdue);

}  // namespace purchasing
