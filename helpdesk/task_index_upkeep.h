#pragma once
// Keeps tasks.ia in step with TASKS.DBF: entry k holds the words of record k. Both calls run after
// the table change succeeded and never undo or stop it; a failure is told to the user (updating) or
// passed over (deleting), and the index is always closed again.

#include <QString>

namespace core {
class TFts;
}

namespace helpdesk {

// The file name of the work orders' full-text index in the data directory.
inline const QString kTaskIndexFile = QStringLiteral("tasks.ia");

// Makes entry `recNo` hold `keyText` after work order `recNo` was saved. An index that holds fewer
// entries than `recNo` - 1 (another user's new order not yet indexed, an index made afresh beside old
// orders) is padded with empty entries first, so that the numbers of entries and records stay equal:
// all in the one transaction of the open index, with a progress window when they are more than a
// slice.
void writeTaskEntry(core::TFts& fts, const QString& indexFile, int recNo, const QString& keyText);

// Empty entries added between two repaints of the progress window.
inline constexpr int kTaskIndexPadSlice = 20000;

// Empties entry `recNo` after work order `recNo` was deleted; silent when the index cannot be opened.
void removeTaskEntry(core::TFts& fts, const QString& indexFile, int recNo);

}  // namespace helpdesk
