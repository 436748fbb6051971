#pragma once
// The texts of inventory history rows (HISTORY.DBF): how an item is named in a description and how
// the time of a change is written.

#include <QString>
#include <QTime>

namespace inventory {

// The item as history rows name it, from the item's values before the change: the first 20
// characters of the product, trimmed; " - Ser# " and the serial number when there is one; then the
// first user text after " " (after " /" when the serial number was added) when there is one.
QString itemLabel(const QString& product, const QString& serialNumber, const QString& miscText1);

// "hh:mma/p": two-digit 12-hour clock, minutes, "a" or "p" (03:45p, 12:05a).
QString historyTime(const QTime& time);

// "Transfer Item: <label> FROM WS# <from> To WS# <to>".
QString transferDescription(const QString& label, int fromWsNum, int toWsNum);

}  // namespace inventory
