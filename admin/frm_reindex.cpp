/*
 * Packs and reindexes every table, then rebuilds the full-text index, on a worker thread behind an
 * application-modal progress window. RunReindex starts the thread and waits in a local event loop;
 * the worker sends every widget change through report(), which blocks it until the window's thread
 * has applied the change. Cancel only raises a flag that the steps poll. The worker fills inUse,
 * failed, tasksRenumbered and fullTextDone, which are read for the summary only after the thread
 * has ended.
 */
#include "admin/frm_reindex.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "admin/pack_reindex.h"
#include "admin/reindex_steps.h"
#include "core/fts_wrapper.h"
#include "platform/ui/gauge.h"
#include "platform/ui/message_box.h"
#include "platform/xbase/cdx_index_set.h"

namespace admin {

// The flags give the window a title bar with no close button. ProgAll spans the tag count of all
// steps and moves once per finished tag; the data directory is the current one when the window is
// built.
TfrmReIndex::TfrmReIndex(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ProgAll(new ui::TGauge(this)),
      lbl(new QLabel(this)),
      ProgIndex(new ui::TGauge(this)),
      btnCancel(new QPushButton(tr("&Cancel"), this)),
      directory_(QDir::currentPath().toStdString()) {
    setObjectName(QStringLiteral("frmReIndex"));
    setWindowTitle(QStringLiteral("Reindex Velkor Files"));
    setWindowModality(Qt::ApplicationModal);
    ProgAll->setObjectName(QStringLiteral("ProgAll"));
    ProgAll->setRange(0, reindexTagTotal());
    lbl->setObjectName(QStringLiteral("lbl"));
    ProgIndex->setObjectName(QStringLiteral("ProgIndex"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Total Completed"), this));
    layout->addWidget(ProgAll);
    layout->addWidget(lbl);
    layout->addWidget(ProgIndex);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmReIndex::reject);
}

// From the worker it waits until the window's thread has run the closure, which keeps the callers'
// by-reference captures valid; this needs the window's thread to be running an event loop, which
// RunReindex supplies.
void TfrmReIndex::report(const std::function<void()>& show) {
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
}

// The hook is called on the caller's thread, before the label changes.
void TfrmReIndex::showStep(const QString& text) {
    if (reindexStepHook)
        reindexStepHook(text);
    report([this, text] { lbl->setText(text); });
}

// Escape and Cancel only raise the flag and leave the window open; disabling the button makes a
// second press do nothing until RunReindex re-enables it.
void TfrmReIndex::reject() {
    cancel_ = true;
    btnCancel->setEnabled(false);
}

// At least 320 by 145, centred on the primary screen's available area.
void TfrmReIndex::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(320, std::max(145, sizeHint().height()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Returns true once hidden; while visible it brings the window forward and refuses.
bool TfrmReIndex::closeQuery() {
    if (!isVisible())
        return true;
    raise();
    activateWindow();
    return false;
}

void TfrmReIndex::closeEvent(QCloseEvent* event) {
    // The window goes when the work is over, never in the middle of it.
    event->ignore();
}

// The factory is registered before any table is opened. Cancel is checked between steps here and
// inside a step through the shared flag.
void PackAndReindexAll(TfrmReIndex& window) {
    xbase::CdxIndexSet::registerFactory();
    ReindexCallbacks callbacks;
    callbacks.show = [&window](const QString& text) { window.showStep(text); };
    int shown = -1;
    // report() blocks the worker, so only a changed percentage is sent: 0, 0, 1 gives two reports.
    callbacks.progress = [&window, &shown](int percent) {
        if (percent == shown)
            return;  // nothing new to show: the work goes on without waiting for the window
        shown = percent;
        window.report([&window, percent] { window.ProgIndex->setProgress(percent); });
    };
    callbacks.tagDone = [&window] { window.report([&window] { window.ProgAll->addProgress(1); }); };
    callbacks.cancel = &window.cancelFlag();
    for (const ReindexStep& step : reindexSteps()) {
        if (window.cancelRequested())
            break;
        // Reset for each step, so the next step's first percentage shows even when it equals the
        // last one shown.
        shown = -1;
        window.report([&window] { window.ProgIndex->setRange(0, 100); });
        const StepOutcome outcome = packAndReindexTable(window.dataDirectory(), step, callbacks);
        const QString name = QString::fromStdString(step.table);
        // Set as soon as TASKS lost records, even when that step then ends cancelled.
        if (step.table == "TASKS" && outcome.recordsRemoved > 0)
            window.tasksRenumbered = true;
        switch (outcome.result) {
            case StepResult::Done:
            case StepResult::Cancelled:
                break;
            case StepResult::InUse:
                if (!window.inUse.contains(name))
                    window.inUse << name;
                break;
            case StepResult::Failed: {
                const QString line = name + QStringLiteral(": ") + outcome.problem;
                if (!window.failed.contains(line))
                    window.failed << line;
                break;
            }
        }
    }
}

// Example: 250 records gives a step of 2, so the gauge moves at every even record and at 250; a
// count of 0 is treated as 1.
void BuildFullTextIndex(TfrmReIndex& window) {
    FullTextCallbacks callbacks;
    callbacks.show = [&window](const QString& text) { window.showStep(text); };
    // The gauge moves a hundred times at most: a record does not wait for the window.
    int records = 0, done = 0, step = 1;
    callbacks.begin = [&](int count) {
        records = std::max(count, 1);
        step = std::max(records / 100, 1);
        window.report([&window, records] {
            window.ProgIndex->setRange(0, records);
            window.ProgIndex->setProgress(0);
        });
    };
    callbacks.record = [&] {
        if (++done % step == 0 || done == records)
            window.report([&window, done] { window.ProgIndex->setProgress(done); });
    };
    callbacks.addFailed = [&window] {
        window.report([&window] { ui::showError(QStringLiteral("Error Adding Key!"), {}, &window); });
    };
    callbacks.cancel = &window.cancelFlag();
    QString problem;
    // The index's connection is opened, used and closed on this thread only.
    core::TFts fts;
    const FullTextResult result = rebuildTaskIndex(window.dataDirectory(), fts, callbacks, &problem);
    if (result == FullTextResult::Failed) {
        window.report([&window, problem] {
            ui::showError(QStringLiteral("FTS Indexing Failed") +
                              (problem.isEmpty() ? QString() : QStringLiteral("\n\n") + problem),
                          {}, &window);
        });
    }
    window.fullTextDone = result == FullTextResult::Done;
    // ProgAll is filled at the end whatever the full-text outcome.
    window.report([&window] { window.ProgAll->setProgress(window.ProgAll->maximum()); });
}

QString reindexSummary(const TfrmReIndex& window, bool cancelled) {
    QString text = cancelled ? QStringLiteral("Operation Cancelled") : QStringLiteral("Operation Completed");
    if (!window.inUse.isEmpty())
        text += QStringLiteral("\n\nIn use by another user, left as they were: ") +
                window.inUse.join(QStringLiteral(", "));
    if (!window.failed.isEmpty())
        text += QStringLiteral("\n\nCould not be packed and reindexed:\n") +
                window.failed.join(QLatin1Char('\n'));
    return text;
}

// The cancelled flag is written by the worker and read only after wait() has returned.
void RunReindex(QWidget* owner) {
    auto window = std::make_unique<TfrmReIndex>(owner);
    window->show();
    bool cancelled = false;
    TfrmReIndex& w = *window;
    std::unique_ptr<QThread> work(QThread::create([&w, &cancelled] {
        PackAndReindexAll(w);
        // After a cancel the full-text index is rebuilt only when the work orders were renumbered, so
        // that its entries keep matching them; that rebuild can be cancelled again.
        cancelled = w.cancelRequested();
        if (!cancelled || w.tasksRenumbered) {
            w.resetCancel();
            // reject() disabled the button, so it is enabled again for the cancellable rebuild.
            w.report([&w] { w.btnCancel->setEnabled(true); });
            BuildFullTextIndex(w);
            cancelled = cancelled || w.cancelRequested();
        }
    }));
    // The window's thread waits here for the work's end, showing its reports meanwhile; the
    // application-modal window keeps the user's input from every other window.
    QEventLoop waiting;
    QObject::connect(work.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    work->start();
    waiting.exec();
    // The loop quits on finished; wait() makes sure the thread has ended before its results are
    // read.
    work->wait();
    const QString summary = reindexSummary(*window, cancelled);
    if (cancelled)
        ui::showWarning(summary, {}, window.get());
    else
        ui::showInformation(summary, {}, window.get());
}

std::function<void(QWidget* owner)> reindexCommand() {
    return [](QWidget* owner) { RunReindex(owner); };
}

}  // namespace admin
