#pragma once
// The two table questions every purchasing window asks: a field by its name, and whether the table is
// browsing (no edit or insert pending).

#include <QString>

#include "platform/data/field.h"
#include "platform/data/table.h"

namespace purchasing {

inline data::TField* fieldOf(data::TTable* table, const char* name) {
    return table->fieldByName(QString::fromLatin1(name));
}

inline bool browsing(const data::TTable* table) {
    return table->state() == data::TDataSetState::dsBrowse;
}

}  // namespace purchasing
