#include "platform/data/value_in_use.h"

#include "platform/data/code_page.h"
#include "platform/xbase/quoting.h"

namespace data {

bool valueInUse(const TTable& table, const QString& fieldName, const QVariant& value, quint32 ownRecno,
                bool ignoreCase) {
    TTable second;
    second.setDatabaseName(table.databaseName());
    second.setTableName(table.tableName());
    second.setReadOnly(true);
    second.open();
    const TField* f = second.fieldByName(fieldName);
    const QString name = f->fieldName();
    QString condition;
    switch (f->dataType()) {
        case TFieldType::ftString:
        case TFieldType::ftMemo: {
            // Quoted on the stored bytes, so the literal holds exactly what the table would hold.
            const auto literal =
                xbase::quoteString(encodeText(value.toString().trimmed(), second.codePage()).toStdString());
            if (!literal)
                return false;  // no stored value can equal a text that cannot be written
            const QString quoted = decodeText(*literal, second.codePage());
            condition = ignoreCase ? QStringLiteral("UPPER(TRIM(%1)) == UPPER(%2)").arg(name, quoted)
                                   : QStringLiteral("TRIM(%1) == %2").arg(name, quoted);
            break;
        }
        case TFieldType::ftSmallint:
        case TFieldType::ftFloat:
            condition =
                name + QStringLiteral(" = ") + QString::fromStdString(xbase::numberLiteral(value.toDouble()));
            break;
        case TFieldType::ftDate: {
            const QDate d = value.toDate();
            condition = QStringLiteral("DTOS(%1) == \"%2\"")
                            .arg(name, d.isValid() ? d.toString(QStringLiteral("yyyyMMdd"))
                                                   : QString(8, QLatin1Char(' ')));
            break;
        }
        case TFieldType::ftBoolean:
            condition = value.toBool() ? name : QStringLiteral(".NOT. ") + name;
            break;
    }
    second.setQuery(condition);
    for (quint32 recno : second.recordNumbers())
        if (recno != ownRecno)
            return true;
    return false;
}

}  // namespace data
