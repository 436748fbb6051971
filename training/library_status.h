#pragma once
// The status a library item shows in the list.

#include <QDate>
#include <QString>

namespace training {

// "IN" without a date out; "OVERDUE" when the item is out and its due date is set and lies before
// `today`; else "OUT". An item out since last month and due last week is overdue now, whatever its
// date out says.
QString libraryStatus(const QDate& outDate, const QDate& dueDate, const QDate& today);

}  // namespace training
