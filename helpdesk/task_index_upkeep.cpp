#include "helpdesk/task_index_upkeep.h"

#include <QApplication>
#include <QEventLoop>
#include <memory>

#include "core/fts_wrapper.h"
#include "core/progress_dlg.h"
#include "platform/ui/message_box.h"

namespace helpdesk {
namespace {

const QString kOpenFailed = QStringLiteral("Fast text index could not be opened for searching : error# ");
const QString kAddFailed = QStringLiteral("Error Adding Key!");
const QString kReplaceFailed = QStringLiteral("Error Replacing Key!");

// Empty entries up to `upTo`, in slices, with a progress window while there are many: the whole
// padding is one transaction of the index (it commits at the close), and the window is repainted
// between slices instead of freezing. The user's input waits until the entry is written.
bool padTo(core::TFts& fts, int count, int upTo) {
    if (upTo - count <= kTaskIndexPadSlice)
        return fts.Pad(upTo) == upTo;
    std::unique_ptr<core::TProgressDlg> progress;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        progress = std::make_unique<core::TProgressDlg>(QApplication::activeWindow());
        progress->SetTitle(QStringLiteral("Fast Text Index"));
        progress->ShowLine1(QStringLiteral("Adding missing index entries..."));
        progress->SetCancelVisible(false);
        progress->SetProgressMin(0);
        progress->SetProgressMax(100);
        progress->show();
    }
    const int from = count;
    while (count < upTo) {
        const int next = std::min(upTo, count + kTaskIndexPadSlice);
        if (fts.Pad(next) != next)
            return false;
        count = next;
        if (progress) {
            while (progress->progressPosition() < int(100.0 * (count - from) / (upTo - from)))
                progress->StepProgress();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return true;
}

// Writes the entry into the open index and closes it; the message to show when that failed, else an
// empty text.
QString writeAndClose(core::TFts& fts, int recNo, const QString& keyText) {
    const int count = fts.NumRecs();
    const bool replacing = count >= recNo;
    bool written = count >= 0;
    if (written && replacing) {
        written = fts.Replace(keyText, recNo) >= 0;
    } else if (written) {
        written = padTo(fts, count, recNo - 1) && fts.Add(keyText) >= 0;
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
