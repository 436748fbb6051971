#include "platform/report/value_format.h"

#include <cmath>

namespace report {
namespace {

QString formatNumber(double n, const QString& format, int defaultDecimals) {
    if (format.isEmpty()) {
        int decimals = defaultDecimals;
        if (decimals < 0)
            decimals = n == std::floor(n) ? 0 : 2;
        QString s = QString::number(n, 'f', decimals);
        return s.startsWith(QLatin1Char('-')) && s.toDouble() == 0 ? s.mid(1) : s;
    }
    // The digit places: from the first '#' or '0' to the last.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('#') || format.at(i) == QLatin1Char('0')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return format;
    const QString prefix = format.left(first), suffix = format.mid(last + 1);
    const QString body = format.mid(first, last - first + 1);
    const qsizetype dot = body.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : int(body.size() - dot - 1);
    const bool grouping = body.contains(QLatin1Char(','));
    QString digits = QString::number(std::fabs(n), 'f', decimals);
    if (grouping) {
        const qsizetype point = digits.indexOf(QLatin1Char('.'));
        for (qsizetype i = (point < 0 ? digits.size() : point) - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(','));
    }
    const bool negative = n < 0 && QString(digits).remove(QLatin1Char(',')).toDouble() != 0;
    return (negative ? QStringLiteral("-") : QString()) + prefix + digits + suffix;
}

QString formatDate(const QDate& d, const QString& format) {
    if (!d.isValid())
        return {};
    if (format.isEmpty())
        return d.toString(QStringLiteral("MM/dd/yyyy"));
    QString qt = format;
    qt.replace(QLatin1String("mm"), QLatin1String("MM"));
    return d.toString(qt);
}

}  // namespace

QString formatValue(const Value& value, const QString& format, int defaultDecimals) {
    switch (value.type) {
        case ValueType::Null:
            return {};
        case ValueType::Number:
            return formatNumber(value.number, format, defaultDecimals);
        case ValueType::String:
            return value.text;
        case ValueType::Date:
            return formatDate(value.date, format);
        case ValueType::Boolean: {
            const QStringList words =
                (format.isEmpty() ? QStringLiteral("Yes/No") : format).split(QLatin1Char('/'));
            return value.boolean ? words.value(0) : words.value(1);
        }
    }
    return {};
}

}  // namespace report
