/*
 * Turns a date preset and today's date into a From and To pair, and checks a range edited
 * afterwards against the preset chosen: an empty message means the range suits it.
 */
#include "reports/graph_dates.h"

#include "reports/graph_build.h"

namespace reports {

std::pair<QDate, QDate> presetRange(int preset, const QDate& today) {
    const int y = today.year(), m = today.month();
    switch (preset) {
        case dpToday:
            return {today, today};
        case dpYearToDate:
            return {QDate(y, 1, 1), today};
        case dpMonthToDate:
            return {QDate(y, m, 1), today};
        case dpPreviousYear:
            return {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31)};
        case dpPreviousMonth: {
            const QDate first = m == 1 ? QDate(y - 1, 12, 1) : QDate(y, m - 1, 1);
            // The day before the first of this month is the last of the previous one, whatever its
            // length: on 15 March 2024 this gives 1 to 29 February 2024.
            return {first, QDate(y, m, 1).addDays(-1)};
        }
        default:
            return {};
    }
}

QString dateRangeProblem(int preset, const QDate& from, const QDate& to) {
    // A cleared From or To is no range at all: counted, it would take everything before To.
    const bool whole = from.isValid() && to.isValid();
    const qint64 span = whole ? from.daysTo(to) : 0;
    switch (preset) {
        case dpToday:
            return whole && span <= 1 ? QString() : QStringLiteral("Date range may not exceed 1 day");
        case dpYearToDate:
        case dpPreviousYear:
            // daysTo counts the days from From to To, so 1 January to 31 December 2024 gives 365
            // and passes.
            return whole && span <= 365 ? QString() : QStringLiteral("Date range may not exceed 1 year");
        case dpMonthToDate:
        case dpPreviousMonth:
            return whole && from.year() == to.year() && from.month() == to.month()
                       ? QString()
                       : QStringLiteral("Date range may not exceed 1 Month");
        default:
            return {};
    }
}

}  // namespace reports
