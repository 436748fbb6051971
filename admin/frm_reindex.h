#pragma once
// Pack and reindex of the shared tables: the window that shows it and the procedures that run it. The
// main window calls RunReindex after it closed every window of its own and released the data modules;
// every table is opened exclusively, so a table another user has open is skipped and named at the end.
//
// The work runs on a thread of its own, which opens every table and the full-text index itself; the
// window's thread only shows what the work reports, each report delivered to it and waited for, so
// the window repaints and takes Cancel without any step of the work being entered again from its
// events. The window is application-modal meanwhile, so nothing else of the program can be started
// while tables are being rewritten; its Cancel button (or Escape) stops the work at the next report,
// leaving every file whole.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <functional>

class QLabel;
class QPushButton;

namespace ui {
class TGauge;
}

namespace admin {

class TfrmReIndex : public QDialog {
    Q_OBJECT
public:
    // Works on the tables of the current directory, the program's data directory.
    explicit TfrmReIndex(QWidget* owner = nullptr);

    ui::TGauge* ProgAll;    // one step per index tag
    QLabel* lbl;            // the current step
    ui::TGauge* ProgIndex;  // the current engine operation, then the full-text rebuild
    QPushButton* btnCancel;

    const std::filesystem::path& dataDirectory() const { return directory_; }
    void setDataDirectory(const std::filesystem::path& directory) { directory_ = directory; }

    const std::atomic<bool>& cancelFlag() const { return cancel_; }
    bool cancelRequested() const { return cancel_.load(); }
    void resetCancel() { cancel_ = false; }

    // What the run did, for the closing message.
    QStringList inUse;             // tables another user had open: left as they were
    QStringList failed;            // tables that could not be packed or indexed, with the reason
    bool tasksRenumbered = false;  // TASKS.DBF lost deleted records: its full-text entries must follow
    bool fullTextDone = false;

    // Runs `show` on the window's thread and waits for it: how the work, on its own thread, shows
    // what it does. Called on the window's thread, it runs `show` at once.
    void report(const std::function<void()>& show);
    // Shows a step in `lbl` (from any thread, as report does).
    void showStep(const QString& text);

    // The main window's exit is refused while the window is up: the work never stops halfway, and
    // Cancel is the way to end it early.
    Q_INVOKABLE bool closeQuery();

public slots:
    // Escape and Cancel ask the work to stop; the window itself stays until the work has stopped.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::filesystem::path directory_;
    std::atomic<bool> cancel_{false};
};

// Packs every table of the list and writes its index anew. Runs on the work's thread.
void PackAndReindexAll(TfrmReIndex& window);
// Rebuilds tasks.ia from TASKS.DBF; "FTS Indexing Failed" when it cannot. Runs on the work's thread.
void BuildFullTextIndex(TfrmReIndex& window);
// The closing message of a run, from what the window gathered.
QString reindexSummary(const TfrmReIndex& window, bool cancelled);

// Creates the window, runs both steps on a thread of their own while the window shows their
// progress, shows the closing message and frees the window.
void RunReindex(QWidget* owner);

// For tests: called on the thread that does the work, with each step it shows.
inline std::function<void(const QString& step)> reindexStepHook;

// What vkwin registers as the main window's reindex command.
std::function<void(QWidget* owner)> reindexCommand();

}  // namespace admin
