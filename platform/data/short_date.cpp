#include "platform/data/short_date.h"

#include <QRegularExpression>

#include "platform/xbase/settings.h"

namespace data {

// One switch for the engine and the program: whoever turns on four-digit years in the engine turns them
// on in every grid and date edit too.
void setCenturyDates(bool on) {
    xbase::setCentury(on);
}
bool centuryDates() {
    return xbase::settings().century;
}

QString formatShortDate(const QDate& date) {
    if (!date.isValid())
        return {};
    return date.toString(centuryDates() ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("MM/dd/yy"));
}

QDate parseShortDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2})[/.-](\d{1,2})[/.-](\d{2}|\d{4})\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    const int month = match.captured(1).toInt();
    const int day = match.captured(2).toInt();
    int year = match.captured(3).toInt();
    if (match.captured(3).size() == 2)
        year += year >= 50 ? 1900 : 2000;
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

}  // namespace data
