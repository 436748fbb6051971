#pragma once
// What the main window's commands open. The main window owns the menus, the rights checks and the
// window bookkeeping; the modules register here what each command shows, so the application core
// never reaches up into the modules. A command whose module has registered nothing does nothing.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QWidget;
class TfrmMainForm;

namespace core {

// One module of the File menu (Inventory, Purchasing, Help Desk, Training, Library).
struct ModuleCommand {
    // Creates the module's data module when its global is nil (may throw; the error is shown).
    std::function<void(QWidget* owner)> ensureDataModule;
    // Class names of the windows looked for among the MDI children, detail first.
    QString detailClass;
    QString browseClass;
    // Creates the browse window as an MDI child of the main window.
    std::function<void(TfrmMainForm* mainForm)> createBrowse;
    // Refreshes every browsing table of the module's data module (the refresh timer).
    std::function<void()> refreshBrowsingTables;
};

struct MainFormCommands {
    std::map<int, ModuleCommand> modules;  // by ModuleIndex

    // Show procedures by their names ("ShowSoftwareList", "ShowReportNotebook", ...), given the owner.
    std::map<QString, std::function<void(QWidget* owner)>> procedures;

    // The Define Tables window: opened with a table index 0..10.
    QString defineTableClass = QStringLiteral("TfrmDefTable");
    std::function<void(QWidget* owner, int tableIndex)> openDefineTable;

    // Pack/reindex and upgrade; the data modules are freed before and recreated on next use, and the
    // main window's staff table is closed around them.
    std::function<void()> freeDataModules;
    std::function<void()> closeStaffTable;
    std::function<void()> openStaffTable;
    std::function<void(QWidget* owner)> runReindex;
    std::function<bool(QWidget* owner)> upgradeFromPreviousVersion;

    // Opens a document or address through the desktop's opener; false when that failed.
    std::function<bool(const QString& path)> openDocument;

    // While one of these is an MDI child the refresh timer skips its tick.
    QStringList refreshBlockers = {QStringLiteral("TfrmInvDetail"),      QStringLiteral("TfrmHDDetail"),
                                   QStringLiteral("TfrmLibDetail"),      QStringLiteral("TfrmTrainingDetail"),
                                   QStringLiteral("TfrmPODetail"),       QStringLiteral("TfrmGraphs")};
};

}  // namespace core
