#include "platform/ui/record_editor.h"

#include "platform/data/errors.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/quoting.h"
#include "platform/xbase/table.h"

namespace ui {

bool lockForEditor(data::TTable& table, QWidget* parent) {
    if (table.tryEdit())
        return true;
    showWarning(QString::fromLatin1(data::kRecordInUse), {}, parent);
    return false;
}

namespace {

// Settles what the editor left pending: post after OK, cancel otherwise. A failed post is cancelled
// so the lock never outlives the editor, and the error goes on to the caller.
bool settle(data::TTable& table, bool ok) {
    const auto state = table.state();
    if (state != data::TDataSetState::dsEdit && state != data::TDataSetState::dsInsert)
        return ok;
    if (!ok) {
        table.cancel();
        return false;
    }
    try {
        table.post();
    } catch (...) {
        table.cancel();
        throw;
    }
    return true;
}

}  // namespace

quint32 addRecord(data::TTable& table, const std::function<bool()>& showEditor) {
    table.append();
    bool ok = false;
    try {
        ok = showEditor();
    } catch (...) {
        if (table.state() != data::TDataSetState::dsBrowse)
            table.cancel();
        throw;
    }
    // The record number is read after the editor's own post, when it has posted.
    if (!settle(table, ok))
        return 0;
    return table.recNo();
}

bool editRecord(data::TTable& table, quint32 recno, const std::function<bool()>& showEditor,
                QWidget* parent) {
    if (!table.gotoRecord(recno))
        return false;
    if (!lockForEditor(table, parent))
        return false;
    bool ok = false;
    try {
        ok = showEditor();
    } catch (...) {
        if (table.state() != data::TDataSetState::dsBrowse)
            table.cancel();
        throw;
    }
    return settle(table, ok);
}

}  // namespace ui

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
