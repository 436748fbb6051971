// vkwin: the desktop program. It runs in its data directory (the current directory).

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "app/vkwin/vkwin_main_window.h"
#include "core/main_form.h"
#include "core/splash.h"
#include "core/startup.h"
#include "platform/data/table.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows_left.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vkwin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));
    ui::CommitBeforeActing::install();
    ui::EnterPressesButtons::install();

    if (!vkwin::prepareToStart(core::withTrailingSeparator(QDir::currentPath())))
        return 1;

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    QApplication::processEvents();

    const QStringList loginArguments = QApplication::arguments().mid(1);
    data::TTable tblStaf;
    std::unique_ptr<TfrmMainForm> mainForm;
    try {
        mainForm = vkwin::makeMainWindow(tblStaf, loginArguments);
    } catch (const std::exception& e) {
        splash.reset();
        ui::showError(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    QObject::connect(mainForm.get(), &TfrmMainForm::loginCancelled, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    splash.reset();
    mainForm->show();
    QTimer::singleShot(0, mainForm.get(), &TfrmMainForm::FormActivate);
    const int status = QApplication::exec();
    mainForm.reset();
    ui::deleteWindowsLeft();
    return status;
}
