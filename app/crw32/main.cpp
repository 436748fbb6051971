// crw32.exe [REPORT FILE]: the report designer, started in the data directory. With a file it opens
// that report; without one it starts a new report. VK_DESIGNER_SCRIPT names a file of commands for
// an unattended run (see platform/designer/designer_script.h); the program ends when they are done.

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "platform/designer/designer_document.h"
#include "platform/designer/designer_script.h"
#include "platform/designer/designer_window.h"
#include "platform/xbase/cdx_index_set.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor Report Designer"));
    xbase::CdxIndexSet::registerFactory();

    const QString dataDirectory = QDir::currentPath();
    designer::DesignerWindow window(designer::DesignerDocument(
        dataDirectory, designer::loadDictionary(QCoreApplication::applicationDirPath(), dataDirectory)));
    window.show();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1)
        window.openReport(arguments.at(1));

    const QString script = qEnvironmentVariable("VK_DESIGNER_SCRIPT");
    if (!script.isEmpty())
        QTimer::singleShot(0, &window, [&window, script] {
            QCoreApplication::exit(designer::runDesignerScript(window, script));
        });
    return app.exec();
}
