#include "helpdesk/work_order_time.h"

#include <optional>

namespace helpdesk {

std::function<QDateTime()> workOrderClock;

QDateTime workOrderNow() {
    return workOrderClock ? workOrderClock() : QDateTime::currentDateTime();
}

QString workOrderTimeText(const QTime& time) {
    const int hour = time.hour();
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2%3")
        .arg(shown)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QLatin1Char('a') : QLatin1Char('p'));
}

namespace {

std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// Minutes since midnight of a stamp such as "3:30p"; nothing when the hour or minutes are no number.
std::optional<int> minutesOfDay(const QString& stamp) {
    const int colon = stamp.indexOf(QLatin1Char(':'));
    QString hour = colon < 0 ? QString() : stamp.left(colon);
    const QString minute = colon < 0 ? QString() : stamp.mid(colon + 1, 2);
    const QChar mark = stamp.isEmpty() ? QChar() : stamp.back().toUpper();
    if (mark == QLatin1Char('A') && hour == QLatin1String("12"))
        hour = QStringLiteral("0");
    const auto h = wholeNumber(hour);
    const auto m = wholeNumber(minute);
    if (!h || !m)
        return std::nullopt;
    const int hours = mark == QLatin1Char('P') && hour != QLatin1String("12") ? *h + 12 : *h;
    return hours * 60 + *m;
}

}  // namespace

ElapsedTime calcElapsedTime(const QString& openTime, const QString& closeTime, const QDate& openDate,
                            const QDate& closeDate) {
    ElapsedTime result;
    // An order without an opening date would count every day since the calendar began.
    if (!openDate.isValid() || !closeDate.isValid() || openDate > closeDate)
        return result;
    const qint64 days = openDate.daysTo(closeDate);
    const qint64 base = days * 1440;

    const QString open = openTime.trimmed();
    const QString close = closeTime.trimmed();
    if (open.isEmpty() || close.isEmpty())
        return result;
    const auto openMinutes = minutesOfDay(open);
    const auto closeMinutes = minutesOfDay(close);
    if (!openMinutes || !closeMinutes)
        return result;

    const qint64 total = base + (*closeMinutes - *openMinutes);
    if (total < 1)
        return result;
    // The close time of day before the open time of day: the last day is not a whole one.
    const qint64 wholeDays = total < days * 1440 ? days - 1 : days;
    result.minutes = static_cast<int>(total);
    if (total >= 1440) {
        const qint64 rest = total - wholeDays * 1440;
        result.text = QStringLiteral("%1:%2:%3").arg(wholeDays).arg(rest / 60).arg(rest % 60);
    } else if (total >= 60) {
        result.text = QStringLiteral("%1:%2").arg(total / 60).arg(total % 60);
    } else {
        result.text = QString::number(total);
    }
    return result;
}

}  // namespace helpdesk
