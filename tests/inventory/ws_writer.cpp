// Another technician's workstation for the inventory tests: appends one workstation to WORKSTAT.DBF
// of a data directory through its own table object and exits.
//   inv_ws_writer DATADIR NUMBER NAME
// Exits 0 when the workstation was saved, 2 on bad arguments, 4 on an engine error.

#include <QCoreApplication>

#include <cstdio>

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    try {
        data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
        data::TTable workStat;
        workStat.setDatabaseName(QString::fromLocal8Bit(argv[1]));
        workStat.setTableName(QStringLiteral("WORKSTAT.DBF"));
        workStat.open();
        workStat.append();
        workStat.fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(QString::fromLocal8Bit(argv[2]).toInt());
        workStat.fieldByName(QStringLiteral("NAME"))->setAsString(QString::fromLocal8Bit(argv[3]));
        workStat.post();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 4;
    }
    return 0;
}
