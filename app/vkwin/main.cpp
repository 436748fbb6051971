// vkwin: the desktop program. It runs in its data directory (the current directory).

#include <QApplication>
#include <QTimer>

#include "core/access_control.h"
#include "core/main_form.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));
    TfrmMainForm mainForm(core::MainFormCommands{}, {});
    QObject::connect(&mainForm, &TfrmMainForm::loginCancelled, &app, &QApplication::quit, Qt::QueuedConnection);
    mainForm.show();
    return QApplication::exec();
}
