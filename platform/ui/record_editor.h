#pragma once
// The record editors' convention. An editor locks its record before it opens ("Record is currently in
// use. Please try later.." when it cannot) and keeps the lock until OK or Cancel. An Add operation appends
// a record, shows the editor and returns the new record number or 0; an Edit operation returns true when
// the editor ended with OK, and false, with nothing shown, when the record is locked.
//
// `showEditor` shows the editor modally and returns true for OK. The editor may post or cancel itself;
// whatever it leaves pending is posted after OK and cancelled otherwise.

#include <QString>
#include <QVariant>
#include <functional>

#include "platform/data/table.h"
#include "platform/data/value_in_use.h"

class QWidget;

namespace ui {

// Puts the current record into edit; reports a refused lock, or a table that cannot be changed here,
// and returns false.
bool lockForEditor(data::TTable& table, QWidget* parent = nullptr);

// False, after a message saying why, when no record of `table` can be changed here (see
// data::TTable::requireModifiable); asked before a window shows what a change needs.
bool mayChange(const data::TTable& table, QWidget* parent = nullptr);

quint32 addRecord(data::TTable& table, const std::function<bool()>& showEditor);
bool editRecord(data::TTable& table, quint32 recno, const std::function<bool()>& showEditor,
                QWidget* parent = nullptr);

}  // namespace ui
