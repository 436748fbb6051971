#include "purchasing/po_match.h"

#include "platform/xbase/quoting.h"

namespace purchasing {

QString wholeValueMatch(const QString& fieldName, const QString& value) {
    const std::string lhs = QStringLiteral("UPPER(%1)").arg(fieldName).toStdString();
    return QString::fromStdString(
        xbase::stringCondition(lhs, "=", (value + QLatin1Char(' ')).toStdString(), true));
}

}  // namespace purchasing
