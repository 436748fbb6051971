#include "helpdesk/table_lookup.h"

#include <QDir>

#include "helpdesk/notify_context.h"
#include "platform/data/table.h"

namespace helpdesk {

QString NotifyContext::directory() const {
    return dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory;
}

namespace {

// Puts the table on its NAME tag for the length of a scope and gives it its own order back
// afterwards, so that a lookup here does not change the order other windows browse in.
class NameOrder {
public:
    explicit NameOrder(data::TTable& table) : table_(table), previous_(table.indexName()) {
        if (previous_.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) != 0)
            table_.setIndexName(QStringLiteral("NAME"));
    }
    ~NameOrder() {
        if (previous_.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) != 0)
            table_.setIndexName(previous_);
    }
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

private:
    data::TTable& table_;
    QString previous_;
};

}  // namespace

QString fieldText(const data::TTable& table, const QString& field) {
    if (!table.active() || table.isEmpty())
        return {};
    const data::TField* f = table.findField(field);
    if (!f)
        return {};
    QString text = f->asString();
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QStringList namesInOrder(data::TTable& table) {
    QStringList names;
    if (!table.active())
        return names;
    const NameOrder order(table);
    const quint32 at = table.recNo();
    for (table.first(); !table.eof(); table.next())
        names << fieldText(table, QStringLiteral("NAME"));
    if (at != 0)
        table.gotoRecord(at);
    else
        table.first();
    return names;
}

bool moveToName(data::TTable& table, const QString& name) {
    if (!table.active() || name.trimmed().isEmpty())
        return false;
    if (fieldText(table, QStringLiteral("NAME")).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    const NameOrder order(table);
    return table.findKey({name.trimmed().toUpper()});
}

StaffPaging staffPaging(const data::TTable& staff) {
    StaffPaging s;
    s.name = fieldText(staff, QStringLiteral("NAME"));
    s.port = fieldText(staff, QStringLiteral("PORT"));
    s.accessId = fieldText(staff, QStringLiteral("ACCESSID"));
    s.pagerId = fieldText(staff, QStringLiteral("PAGERID"));
    s.beeper = fieldText(staff, QStringLiteral("BEEPER"));
    s.beepRetMsg = fieldText(staff, QStringLiteral("BEEPRETMSG"));
    return s;
}

}  // namespace helpdesk
