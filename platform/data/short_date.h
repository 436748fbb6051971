#pragma once
// The program's short date format: month/day/two-digit year until four-digit years are switched on,
// then month/day/four-digit year; the switch is the engine's Century setting, so one turn reaches both.
// Two-digit years read 50-99 as 19xx and 00-49 as 20xx.

#include <QDate>
#include <QString>

namespace data {

void setCenturyDates(bool on);
bool centuryDates();

QString formatShortDate(const QDate& date);  // empty for a null date
// Reads "m/d/yy" or "m/d/yyyy" (also with '-' or '.'); null QDate when the text is not a date.
QDate parseShortDate(const QString& text);

}  // namespace data
