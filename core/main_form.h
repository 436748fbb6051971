#pragma once
// The program's MDI main window: the menus, the speed bar and the status bar, the rights checks in
// front of every module command, the background picture and the 10-second refresh of open lists.

#include <QImage>
#include <QMainWindow>
#include <QMdiArea>
#include <functional>
#include <memory>
#include <set>

#include "core/main_form_commands.h"
#include "core/window_placement.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class TAccessControl;

namespace core {

// The MDI client. It tiles the background picture when there is one.
class MdiClient : public QMdiArea {
    Q_OBJECT
public:
    using QMdiArea::QMdiArea;

    void setBackgroundImage(const QImage& image);
    bool hasBackgroundImage() const { return !background_.isNull(); }
    // The rectangles the picture is drawn into for a client of the given size: (h div H) + 1 rows and
    // (w div W) + 1 columns from the top left.
    QList<QRect> backgroundTiles(const QSize& clientSize) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage background_;
};

}  // namespace core

class TfrmMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Logs a user in; returns nullptr when the login was cancelled. Other errors are thrown.
    using LoginFunction = std::function<std::unique_ptr<TAccessControl>(TfrmMainForm*)>;

    explicit TfrmMainForm(core::MainFormCommands commands, LoginFunction login, QWidget* parent = nullptr);
    ~TfrmMainForm() override;

    core::MdiClient* mdiArea() const { return mdiArea_; }
    TAccessControl* accessControl() const { return accessControl_.get(); }
    core::MainFormCommands& commands() { return commands_; }

    // Adds a window as an MDI child of the main window and shows it.
    QMdiSubWindow* addChild(QWidget* child);
    // The first MDI child whose widget is of the given class, or nullptr.
    QWidget* findChildOfClass(const QString& className) const;

    // The size of the window's inside that gives its area room for the largest module window; the
    // window opens at this size where the screen allows.
    QSize roomForWindows() const;

    // Named menu items and speed buttons, for tests and for the modules that merge menus.
    QAction* action(const QString& name) const;

    void FileExit();
    void ApplyModuleRights();

    // Module commands.
    void sbtnInventoryClick();
    void sbtnPOClick();
    void sbtnHDClick();
    void sbtnTrainClick();
    void sbtnLibraryClick();
    void sbtnReportClick();
    void sbtnGraphClick();
    void WWW1Click();
    // Opens the help at `anchor` (empty: its contents); says so when it cannot be shown.
    void showHelp(const QString& anchor);
    void ReindexDataFiles1Click();
    void UpgradefromPreviousVersion1Click();
    void Timer1Timer();

    // Runs the login if none has been made (what each activation of the window does).
    void FormActivate();

signals:
    void loginCancelled();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The first showing opens the window where it belongs (window_placement.h).
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildSpeedBar();
    void loadBackground();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> handler,
                     const QString& hint = {});
    // True when a user is logged in and the level of `module` is not "No Access"; else shows why.
    bool checkRight(int module);
    void moduleCommand(int module);
    void runProcedure(const QString& name, int right);
    void defineCommand(int tableIndex);
    void maintenanceCommand(const QString& refusal, bool upgrade);
    // Keeps in vkwin.ini the size and place the user gave the window.
    void rememberPlacement();

    core::MainFormCommands commands_;
    LoginFunction login_;
    std::unique_ptr<TAccessControl> accessControl_;
    core::MdiClient* mdiArea_;
    QToolBar* speedBar_ = nullptr;
    QLabel* statusText_ = nullptr;
    QTimer* timer1_ = nullptr;
    bool loggingIn_ = false;
    bool placed_ = false;
    core::WindowPlacement openedWith_;
    // The modules whose list is being made. A list may read its first rows off this thread, and the
    // events let in meanwhile may bring the same command again (a help-desk-only user's activation).
    std::set<int> listsBeingMade_;
};
