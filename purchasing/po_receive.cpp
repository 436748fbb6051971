#include "purchasing/po_receive.h"

#include <QVector>

#include "platform/data/field.h"
#include "platform/data/table.h"
#include "purchasing/controls_paused.h"
#include "purchasing/dm_po.h"

namespace purchasing {

namespace {

QVariant valueOf(const data::TTable* table, const char* name) {
    return table->fieldByName(QString::fromLatin1(name))->value();
}

QString failureText(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

bool isSuppliesType(const QString& type) {
    return type.trimmed().toUpper() == QLatin1String("SUPPLIES");
}

QString receivedItemsText(int count) {
    return QString::number(count) + QStringLiteral(" Items have been received to unassigned equipment");
}

int appendReceivedItems(TdmPO& module, int count, QString& error) {
    data::TTable* line = module.tblPOItem;
    data::TTable* order = module.tblPurch;
    data::TTable* item = module.tblItem;
    int stored = 0;
    for (; stored < count; ++stored) {
        try {
            item->append();
            for (const char* name : {"PRODUCT", "MANUFACT", "PART_NUM", "TYPE"})
                item->fieldByName(QString::fromLatin1(name))->setValue(valueOf(line, name));
            item->fieldByName(QStringLiteral("WS_NUM"))->setAsInteger(kUnassignedWsNum);
            item->fieldByName(QStringLiteral("VENDOR"))->setValue(valueOf(order, "VENDOR"));
            item->fieldByName(QStringLiteral("PUR_DAT"))->setValue(valueOf(order, "PODATE"));
            item->fieldByName(QStringLiteral("PUR_PRI"))->setValue(valueOf(line, "PRICE"));
            item->fieldByName(QStringLiteral("PO_NUM"))->setValue(valueOf(line, "PONUM"));
            item->post();
        } catch (const std::exception& e) {
            error = failureText(e);
            try {
                if (item->state() != data::TDataSetState::dsBrowse)
                    item->cancel();
            } catch (...) {
            }
            break;
        }
    }
    return stored;
}

ReceiveOutcome receiveOrderLines(TdmPO& module) {
    ReceiveOutcome outcome;
    data::TTable* line = module.tblPOItem;
    try {
        module.tblProduct->refresh();
    } catch (...) {
        // only the catalogue's view; receiving does not read it
    }
    ControlsPaused paused(line);
    // Posting a line re-totals the order, which walks the lines: take the record numbers first.
    QVector<quint32> lines;
    for (line->first(); !line->eof(); line->next())
        lines.append(line->recNo());
    for (quint32 recno : lines) {
        try {
            if (!line->gotoRecord(recno))
                continue;
            if (isSuppliesType(line->fieldByName(QStringLiteral("TYPE"))->asString()))
                continue;
            const int qty = line->fieldByName(QStringLiteral("QTY"))->asInteger();
            const int created = line->fieldByName(QStringLiteral("CREATED"))->asInteger();
            const int missing = qty - created;
            if (missing <= 0)
                continue;
            line->edit();  // the line's lock before any item exists
            QString error;
            const int stored = appendReceivedItems(module, missing, error);
            line->fieldByName(QStringLiteral("CREATED"))->setAsInteger(created + stored);
            const int recd = line->fieldByName(QStringLiteral("RECD"))->asInteger();
            line->fieldByName(QStringLiteral("RECD"))
                ->setAsInteger(stored == missing ? qty : std::max(recd, created + stored));
            line->post();
            outcome.created += stored;
            if (!error.isEmpty()) {
                outcome.error = error;
                break;
            }
        } catch (const std::exception& e) {
            if (line->state() != data::TDataSetState::dsBrowse)
                line->cancel();
            outcome.error = failureText(e);
            break;
        }
    }
    return outcome;
}

}  // namespace purchasing
