#include "purchasing/po_filter.h"

#include "platform/xbase/date.h"
#include "platform/xbase/quoting.h"
#include "purchasing/po_match.h"

namespace purchasing {

namespace {

QString dateLiteral(const QDate& date) {
    const auto d = xbase::Date::fromYmd(date.year(), date.month(), date.day());
    return QString::fromStdString(xbase::dateLiteral(d ? *d : xbase::Date()));
}

void appendCondition(QString& filter, const QString& condition) {
    filter += QStringLiteral(".AND. (") + condition + QLatin1Char(')');
}

}  // namespace

const QStringList& amountOperators() {
    static const QStringList operators = {QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("="),
                                          QStringLiteral("<>")};
    return operators;
}

QString openOrdersCondition() {
    return QStringLiteral("(RECEIVED = CTOD(\"\"))");
}

QString receivedOrdersCondition() {
    return QStringLiteral("(.not. (RECEIVED = CTOD(\"\")))");
}

QString buildPOFilter(const QString& base, const POFilterCriteria& criteria) {
    QString filter = base;
    const struct {
        const QString& value;
        const char* field;
    } texts[] = {{criteria.poNum, "PONUM"}, {criteria.vendor, "VENDOR"}, {criteria.attn, "RESPONS"}};
    for (const auto& text : texts) {
        if (!text.value.trimmed().isEmpty())
            appendCondition(filter, wholeValueMatch(QString::fromLatin1(text.field), text.value));
    }
    // Only the dialog's own operators enter the expression.
    if (criteria.amount > 0 && amountOperators().contains(criteria.oper))
        appendCondition(filter, QStringLiteral("TOTAL") + criteria.oper + QLatin1Char(' ') +
                                    QString::fromStdString(xbase::numberLiteral(criteria.amount)));
    if (criteria.from.isValid())
        appendCondition(filter, QStringLiteral("PODATE >= ") + dateLiteral(criteria.from));
    if (criteria.to.isValid())
        appendCondition(filter, QStringLiteral("PODATE <= ") + dateLiteral(criteria.to));
    if (filter.startsWith(QStringLiteral(".AND.")))
        filter.remove(0, 6);
    return filter;
}

}  // namespace purchasing
