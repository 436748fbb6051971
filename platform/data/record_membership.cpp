#include "platform/data/record_membership.h"

#include <algorithm>
#include <vector>

#include "platform/data/code_page.h"
#include "platform/data/table.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/table.h"

namespace data {

bool isListed(TTable& table, quint32 recno) {
    if (table.hasRange())
        return table.recordNumbers().contains(recno);
    xbase::Table* engine = table.engine();
    if (!engine || recno == 0 || recno > engine->physicalCount())
        return false;
    std::vector<char> bytes(engine->header().recordLength);
    engine->readRecord(recno, bytes);
    return engine->isVisible(recno, bytes);
}

QVector<quint32> listedAfter(TTable& table, quint32 after, int limit) {
    xbase::Table* engine = table.engine();
    QVector<quint32> numbers;
    if (!table.active() || !engine || limit <= 0)
        return numbers;
    const quint32 saved = engine->recno();
    try {
        if (after == 0)
            engine->top();
        else if (engine->goTo(after))
            engine->skip(1);
        while (!engine->eof()) {
            numbers.append(engine->recno());
            if (numbers.size() >= limit)
                break;
            engine->skip(1);
        }
    } catch (...) {
        engine->goTo(saved);
        throw;
    }
    engine->goTo(saved);
    return numbers;
}

QVector<quint32> listedBefore(TTable& table, quint32 before, int limit) {
    xbase::Table* engine = table.engine();
    QVector<quint32> numbers;
    if (!table.active() || !engine || limit <= 0 || before == 0)
        return numbers;
    const quint32 saved = engine->recno();
    try {
        if (engine->goTo(before)) {
            engine->skip(-1);
            while (!engine->bof()) {
                numbers.append(engine->recno());
                if (numbers.size() >= limit)
                    break;
                engine->skip(-1);
            }
        }
    } catch (...) {
        engine->goTo(saved);
        throw;
    }
    engine->goTo(saved);
    std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

namespace {

xbase::CdxIndexSet* tagsOf(TTable& table) {
    xbase::Table* engine = table.active() ? table.engine() : nullptr;
    return engine ? dynamic_cast<xbase::CdxIndexSet*>(engine->indexSet()) : nullptr;
}

}  // namespace

QString tagOver(TTable& table, const QString& field) {
    xbase::CdxIndexSet* tags = tagsOf(table);
    const int at = tags ? table.engine()->fieldIndex(field.trimmed().toUpper().toStdString()) : -1;
    if (at < 0)
        return {};
    const auto& f = table.engine()->fields()[size_t(at)];
    const QString name = QString::fromStdString(f.name).trimmed().toUpper();
    const QString wanted = f.type == 'C' ? QStringLiteral("UPPER(%1)").arg(name) : name;
    QString found;
    for (const auto& spec : tags->tagSpecs()) {
        if (spec.descending || spec.unique || !spec.forExpr.empty())
            continue;
        QString key = QString::fromStdString(spec.key).toUpper();
        key.remove(QLatin1Char(' '));
        if (key != wanted)
            continue;
        const QString tag = QString::fromStdString(spec.name);
        if (tag.compare(QString::fromStdString(tags->orderName()), Qt::CaseInsensitive) == 0)
            return tag;
        if (found.isEmpty())
            found = tag;
    }
    return found;
}

quint32 keyRecord(TTable& table, const QString& tag, const QVariant& value, bool nearest) {
    xbase::CdxIndexSet* tags = tagsOf(table);
    if (!tags || tag.isEmpty())
        return 0;
    const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
                        value.typeId() == QMetaType::LongLong;
    const xbase::Value key =
        number ? xbase::Value::number(value.toDouble())
               : xbase::Value::string(encodeText(value.toString(), table.codePage()).toStdString());
    return tags->seek(tag.toStdString(), key, nearest);
}

}  // namespace data
