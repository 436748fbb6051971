// A second workstation for the help-desk tests: adds work orders through its own data module.
//   hd_order_writer DATADIR WORD COUNT
// Work order i gets the short description "<WORD><i> order". Exits 0 when every order was saved and
// no message was shown; a message is printed and ends the program with 3.

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include "helpdesk/dm_hd.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/fts/fts.h"
#include "platform/ui/message_box.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString word = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);

    ui::setMessageResponder([](const ui::MessageRequest& request) -> ui::MsgButton {
        std::fprintf(stderr, "message: %s\n", request.text.toLocal8Bit().constData());
        std::exit(3);
    });
    fts::FtsSetBusyTimeout(10000);  // both writers post as fast as they can; neither should give up
    try {
        helpdesk::TdmHD dm(nullptr, dir);
        for (int i = 0; i < count; ++i) {
            dm.tblTasks->append();
            dm.tblTasks->fieldByName(QStringLiteral("WO_NUM"))->setAsInteger(i + 1);
            dm.tblTasks->fieldByName(QStringLiteral("TASK"))
                ->setAsString(word + QString::number(i) + QStringLiteral(" order"));
            dm.tblTasks->fieldByName(QStringLiteral("NOTE"))->setAsString(QStringLiteral("noted by ") + word);
            dm.tblTasks->post();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 4;
    }
    return 0;
}
