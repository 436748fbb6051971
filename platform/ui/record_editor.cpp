#include "platform/ui/record_editor.h"

#include "platform/data/errors.h"
#include "platform/ui/message_box.h"

namespace ui {

bool lockForEditor(data::TTable& table, QWidget* parent) {
    try {
        if (table.tryEdit())
            return true;
    } catch (const data::DataError& e) {  // a read-only table, a record another user deleted
        showError(QString::fromUtf8(e.what()), {}, parent);
        return false;
    }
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

bool mayChange(const data::TTable& table, QWidget* parent) {
    try {
        table.requireModifiable();
        return true;
    } catch (const data::DataError& e) {
        showError(QString::fromUtf8(e.what()), {}, parent);
        return false;
    }
}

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
