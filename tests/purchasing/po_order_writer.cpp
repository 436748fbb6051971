// Another technician's purchase order for the purchasing tests: stores one order and one line of it
// in PURCHASE.DBF and POITEM.DBF of a data directory through table objects of its own, and exits.
//   po_order_writer DATADIR PONUM PRODUCT
// Exits 0 when both were stored, 2 on bad arguments, 4 on an engine error.

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString number = QString::fromLocal8Bit(argv[2]);
    try {
        data::TApolloEnv env(data::TApolloEnv::Settings{true, true, false});
        data::TTable line;
        line.setDatabaseName(dir);
        line.setTableName(QStringLiteral("POITEM.DBF"));
        line.open();
        line.append();
        line.fieldByName(QStringLiteral("PONUM"))->setAsString(number);
        line.fieldByName(QStringLiteral("PRODUCT"))->setAsString(QString::fromLocal8Bit(argv[3]));
        line.fieldByName(QStringLiteral("QTY"))->setAsInteger(1);
        line.fieldByName(QStringLiteral("PRICE"))->setAsFloat(1);
        line.post();
        data::TTable order;
        order.setDatabaseName(dir);
        order.setTableName(QStringLiteral("PURCHASE.DBF"));
        order.open();
        order.append();
        order.fieldByName(QStringLiteral("PONUM"))->setAsString(number);
        order.fieldByName(QStringLiteral("PODATE"))->setAsDate(QDate::currentDate());
        order.fieldByName(QStringLiteral("VENDOR"))->setAsString(QStringLiteral("Other"));
        order.post();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 4;
    }
    return 0;
}
