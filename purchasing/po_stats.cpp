#include "purchasing/po_stats.h"

#include "platform/data/table.h"
#include "purchasing/controls_paused.h"

namespace purchasing {

namespace {

bool countableDate(const QDate& date) {
    return date.isValid() && date.year() >= 1980 && date.year() <= 2099;
}

QString statLine(int n, const QString& what) {
    if (n == 1)
        return QStringLiteral("There is  1  Purchase Order ") + what;
    return QStringLiteral("There are  %1  Purchase Orders ").arg(n) + what;
}

}  // namespace

POStats countPOStats(data::TTable& purch, const QDate& today) {
    POStats stats;
    ControlsPaused paused(&purch);
    data::TField* required = purch.fieldByName(QStringLiteral("REQUIRED"));
    const QDate tomorrow = today.addDays(1);
    for (purch.first(); !purch.eof(); purch.next()) {
        ++stats.open;
        const QDate due = required->asDate();
        if (!countableDate(due))
            continue;
        if (due == today)
            ++stats.dueToday;
        else if (due == tomorrow)
            ++stats.dueTomorrow;
        else if (today > due)
            ++stats.overdue;
    }
    purch.first();
    return stats;
}

QStringList quickStatLines(const POStats& stats) {
    return {statLine(stats.open, QStringLiteral("open")), statLine(stats.overdue, QStringLiteral("overdue")),
            statLine(stats.dueToday, QStringLiteral("due today")),
            statLine(stats.dueTomorrow, QStringLiteral("due tomorrow"))};
}

QString overdueReminderText(int overdue) {
    if (overdue <= 0)
        return {};
    if (overdue == 1)
        return QStringLiteral("There is 1 Purchase Order overdue.");
    return QStringLiteral("There are %1 Purchase Orders overdue.").arg(overdue);
}

}  // namespace purchasing
