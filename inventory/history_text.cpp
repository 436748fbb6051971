#include "inventory/history_text.h"

namespace inventory {

QString itemLabel(const QString& product, const QString& serialNumber, const QString& miscText1) {
    QString label = product.left(20).trimmed();
    const QString serial = serialNumber.trimmed();
    const QString misc = miscText1.trimmed();
    if (!serial.isEmpty())
        label += QStringLiteral(" - Ser# ") + serial;
    if (!misc.isEmpty())
        label += (serial.isEmpty() ? QString() : QStringLiteral(" /")) + QStringLiteral(" ") + misc;
    return label;
}

QString historyTime(const QTime& time) {
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2%3")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QLatin1Char('a') : QLatin1Char('p'));
}

QString transferDescription(const QString& label, int fromWsNum, int toWsNum) {
    return QStringLiteral("Transfer Item: %1 FROM WS# %2 To WS# %3").arg(label).arg(fromWsNum).arg(toWsNum);
}

}  // namespace inventory
