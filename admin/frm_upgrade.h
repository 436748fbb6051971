#pragma once
// Upgrade from the previous version: the user picks the old installation's directory, the window shows
// each step while its tables are carried into the data directory (admin/upgrade_run.h), and the main
// window runs the pack and reindex afterwards. The main window calls UpgradeFromPreviousVersion after it
// closed its own tables and released the data modules.

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>

class QLabel;

namespace ui {
class TGauge;
}

namespace admin {

struct UpgradeReport;

class TfrmUpgrade : public QDialog {
    Q_OBJECT
public:
    // Works on the current directory, the program's data directory.
    explicit TfrmUpgrade(QWidget* owner = nullptr);

    QLabel* Label1;      // the current step
    ui::TGauge* Gauge1;  // its progress

    const std::filesystem::path& dataDirectory() const { return directory_; }
    void setDataDirectory(const std::filesystem::path& directory) { directory_ = directory; }

    // The old directory as chosen, without a trailing separator.
    QString OldDir;

    // The main window's exit is refused while the window is up: the upgrade never stops halfway.
    Q_INVOKABLE bool closeQuery();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::filesystem::path directory_;
};

// Asks for a directory, starting at `start`; an empty result is a cancel. Tests install their own.
using DirectoryChooser = std::function<QString(QWidget* parent, const QString& start)>;
// Returns the previous chooser; an empty one restores the system's directory dialog.
DirectoryChooser setUpgradeDirectoryChooser(DirectoryChooser chooser);

// The directory choice and the conversion. True when the upgraded tables are in place; false when the
// user cancelled the choice or the upgrade changed nothing (it then says why).
bool RunUpgrade(TfrmUpgrade& window);

// Creates the window over the owner, runs the upgrade and frees the window.
bool UpgradeFromPreviousVersion(QWidget* owner);

// For tests: called on the thread that converts the tables, with each step it shows.
inline std::function<void(const QString& step)> upgradeStepHook;

// The closing message of a run that put its files in place but could not convert everything; empty
// when everything was converted.
QString upgradeProblemsText(const UpgradeReport& report);

// The last message of a run that put its files in place: where the replaced files were kept, and how
// many characters were stored as "?"; empty when there is neither.
QString upgradeClosingText(const UpgradeReport& report);

// What vkwin registers as the main window's upgrade command.
std::function<bool(QWidget* owner)> upgradeCommand();

}  // namespace admin
