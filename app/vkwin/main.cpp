// vkwin: the desktop program. It runs in its data directory (the current directory).

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "core/access_control.h"
#include "core/login.h"
#include "core/main_form.h"
#include "core/splash.h"
#include "core/startup.h"
#include "platform/ui/message_box.h"

namespace {

core::MainFormCommands moduleCommands() {
    core::MainFormCommands commands;
    return commands;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vkwin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));

    const QString workDir = core::withTrailingSeparator(QDir::currentPath());
    try {
        core::prepareDataDirectory(workDir);
    } catch (const std::exception& e) {
        ui::showError(QString::fromLocal8Bit(e.what()));
        return 1;
    }

    auto splash = std::make_unique<TfrmSplash>();
    splash->show();
    QApplication::processEvents();

    const QStringList loginArguments = QApplication::arguments().mid(1);
    TfrmMainForm mainForm(moduleCommands(), [loginArguments](TfrmMainForm* owner) {
        return core::loginUser(owner, loginArguments);
    });
    QObject::connect(&mainForm, &TfrmMainForm::loginCancelled, &app, &QApplication::quit, Qt::QueuedConnection);
    splash.reset();
    mainForm.show();
    QTimer::singleShot(0, &mainForm, &TfrmMainForm::FormActivate);
    return QApplication::exec();
}
