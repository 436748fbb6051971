#pragma once
// What the data set needs from the structural index: the tag names, choosing the order, key searches
// and ranges on the chosen tag. Kept behind this small interface so the data set does not depend on the
// index file's details.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include "platform/data/code_page.h"

namespace xbase {
class Table;
}

namespace data {

class TagSupport {
public:
    virtual ~TagSupport() = default;
    virtual QStringList names() = 0;
    // Makes `tag` the order of the cursor (empty: record order). Throws DataError for an unknown tag.
    virtual void select(const QString& tag) = 0;
    virtual QString selected() const = 0;
    // Positions the cursor on the first record whose key equals (nearest: is at or after) the key built
    // from `values` through the tag's key expression. One value is the usual case; several are joined
    // as texts (dates as YYYYMMDD), so a caller of a compound key pads each part to its width. False when
    // nothing was found (nearest: past the end); the cursor is then at eof.
    virtual bool seek(const QVariantList& values, bool nearest) = 0;
    // Limits the order to keys between the two built from `low` and `high` (both included).
    virtual void setRange(const QVariantList& low, const QVariantList& high) = 0;
    virtual void clearRange() = 0;
    virtual bool hasRange() const = 0;
};

// Makes tables open their structural index; called before the first table is opened.
void registerIndexFactory();

// The tag support for a table's cursor, over the engine's structural index.
std::unique_ptr<TagSupport> makeTagSupport(xbase::Table& table, CodePage page);

}  // namespace data
