#pragma once
// The status a library item shows in the list.

#include <QDate>
#include <QString>

namespace training {

// "IN" without a date out; "OVERDUE" when the due date is set and lies before the date out; else "OUT".
// The two dates of the record are compared with each other, never with today's date.
QString libraryStatus(const QDate& outDate, const QDate& dueDate);

}  // namespace training
