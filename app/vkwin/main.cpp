// vkwin: the desktop program. It runs in its data directory (the current directory).

#include <QApplication>

#include "core/main_form.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velkor for Windows"));
    TfrmMainForm mainForm;
    mainForm.show();
    return QApplication::exec();
}
