#include "helpdesk/task_index_upkeep.h"

#include "core/fts_wrapper.h"
#include "platform/ui/message_box.h"

namespace helpdesk {
namespace {

const QString kOpenFailed = QStringLiteral("Fast text index could not be opened for searching : error# ");
const QString kAddFailed = QStringLiteral("Error Adding Key!");
const QString kReplaceFailed = QStringLiteral("Error Replacing Key!");

// Writes the entry into the open index and closes it; the message to show when that failed, else an
// empty text.
QString writeAndClose(core::TFts& fts, int recNo, const QString& keyText) {
    int count = fts.NumRecs();
    const bool replacing = count >= recNo;
    bool written = count >= 0;
    if (written && replacing) {
        written = fts.Replace(keyText, recNo) >= 0;
    } else if (written) {
        for (; written && count < recNo - 1; ++count)
            written = fts.Add(QString()) >= 0;
        written = written && fts.Add(keyText) >= 0;
    }
    // The library keeps the changes only if it can write them at close: a close that fails lost them.
    if (fts.Close() < 0)
        written = false;
    if (written)
        return {};
    return replacing ? kReplaceFailed : kAddFailed;
}

}  // namespace

void writeTaskEntry(core::TFts& fts, const QString& indexFile, int recNo, const QString& keyText) {
    if (recNo < 1)
        return;
    const int handle = fts.Open(indexFile, core::TFts::OpenUpdate, 0);
    if (handle < 0) {
        ui::showInformation(kOpenFailed + QString::number(handle));
        return;
    }
    QString failure;
    try {
        failure = writeAndClose(fts, recNo, keyText);
    } catch (...) {
        // The work order is saved already; trouble with its index entry must not change that.
        fts.Close();
        return;
    }
    if (!failure.isEmpty())
        ui::showInformation(failure);
}

void removeTaskEntry(core::TFts& fts, const QString& indexFile, int recNo) {
    if (recNo < 1)
        return;
    if (fts.Open(indexFile, core::TFts::OpenUpdate, 0) < 0)
        return;
    try {
        fts.Delete(recNo);
    } catch (...) {
    }
    fts.Close();
}

}  // namespace helpdesk
