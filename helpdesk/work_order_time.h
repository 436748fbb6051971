#pragma once
// Work-order time stamps and the elapsed time from opening to closing.
//
// Times are stored as short text "h:mma/p": the hour without a leading zero, two-digit minutes and
// "a" or "p" (9:05a, 12:30p, 12:05a for five past midnight).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>

namespace helpdesk {

// The stamp text of a time of day.
QString workOrderTimeText(const QTime& time);

// Where the work-order window takes "now" for its stamps; tests set a fixed moment. Empty: the clock.
extern std::function<QDateTime()> workOrderClock;
QDateTime workOrderNow();

struct ElapsedTime {
    QString text;     // empty when nothing could be computed
    int minutes = 0;  // 0 then
};

// From the open and close stamps. The text is "days:hours:minutes" from a day on, "hours:minutes" from
// an hour on, else the minutes, each number without leading zeros (2:6:25, 17:35, 45). Nothing is
// computed when the order closes before it opens, a date is missing, a time is empty or unreadable,
// or less than one minute has passed.
ElapsedTime calcElapsedTime(const QString& openTime, const QString& closeTime, const QDate& openDate,
                            const QDate& closeDate);

}  // namespace helpdesk
