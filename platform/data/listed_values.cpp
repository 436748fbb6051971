#include "platform/data/listed_values.h"

#include <QDate>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/data/errors.h"
#include "platform/data/table.h"
#include "platform/xbase/number_text.h"
#include "platform/xbase/table.h"
#include "platform/xbase/visible_records.h"

namespace data {
namespace {

bool blank(std::string_view raw) {
    return raw.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

// The value TTable reads into its buffer for a stored field, from the field's bytes.
QVariant decode(std::string_view raw, TFieldType type, CodePage page) {
    switch (type) {
        case TFieldType::ftString:
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\0'))
                raw.remove_suffix(1);
            return decodeText(raw, page);
        case TFieldType::ftSmallint:
            return blank(raw) ? QVariant() : QVariant(int(std::lround(xbase::parseNumber(raw))));
        case TFieldType::ftFloat:
            return blank(raw) ? QVariant() : QVariant(xbase::parseNumber(raw));
        case TFieldType::ftDate: {
            const auto d = xbase::Date::fromDtos(raw);
            return d && !d->empty() ? QVariant(QDate(d->year(), d->month(), d->day())) : QVariant();
        }
        case TFieldType::ftBoolean:
            return blank(raw) ? QVariant()
                              : QVariant(raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
        case TFieldType::ftMemo:
            break;
    }
    return {};
}

// Visits the visible records' bytes: under a range, whose bounds the engine keeps as keys, by the
// walk; otherwise without moving through any order.
void visitListed(TTable& table, const std::function<void(quint32, std::span<const char>)>& visit) {
    xbase::Table* engine = table.engine();
    if (!table.active() || !engine)
        return;
    if (!table.hasRange()) {
        xbase::forEachVisible(*engine, [&](uint32_t recno, std::span<const char> bytes) {
            visit(recno, bytes);
            return true;
        });
        return;
    }
    std::vector<char> bytes(engine->header().recordLength);
    for (const quint32 recno : table.recordNumbers()) {
        engine->readRecord(recno, bytes);
        visit(recno, bytes);
    }
}

}  // namespace

void forEachListed(TTable& table, const QStringList& fieldNames,
                   const std::function<void(quint32, const QVector<QVariant>&)>& fn) {
    xbase::Table* engine = table.engine();
    if (!table.active() || !engine)
        return;
    struct Wanted {
        uint32_t offset;
        size_t width;
        TFieldType type;
    };
    std::vector<Wanted> wanted;
    for (const QString& name : fieldNames) {
        const TField* field = table.fieldByName(name);
        const int at = engine->fieldIndex(name.toStdString());
        if (field->calculated() || field->dataType() == TFieldType::ftMemo || at < 0)
            throw DataError(QStringLiteral("Field '%1' cannot be read for a count").arg(name));
        const xbase::FieldDescriptor& stored = engine->fields()[size_t(at)];
        wanted.push_back({stored.offset, size_t(stored.width), field->dataType()});
    }
    QVector<QVariant> values(int(wanted.size()));
    visitListed(table, [&](quint32 recno, std::span<const char> bytes) {
        for (size_t i = 0; i < wanted.size(); ++i)
            values[int(i)] = decode(std::string_view(bytes.data() + wanted[i].offset, wanted[i].width),
                                    wanted[i].type, table.codePage());
        fn(recno, values);
    });
}

int countListed(TTable& table) {
    int count = 0;
    visitListed(table, [&count](quint32, std::span<const char>) { ++count; });
    return count;
}

}  // namespace data
