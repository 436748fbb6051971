#include "purchasing/po_numbering.h"

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "purchasing/dm_po.h"

namespace purchasing {

namespace {

bool numberTaken(data::TTable* unique, const QString& number) {
    return unique->findKey({number.toUpper()});
}

}  // namespace

int NextFreePONumber(TdmPO& module, QWidget* parent) {
    data::TTable* counter = module.tblLastPO;
    data::TTable* unique = module.tblUniquePO;
    int number = 0;
    bool ok = false;
    try {
        counter->refresh();
        counter->first();
        // The counter is read only under its lock, so two users never get the same number.
        if (counter->isEmpty()) {
            counter->append();
            ok = true;
        } else {
            ok = counter->tryEdit();
        }
        if (ok) {
            number = counter->fieldByName(QStringLiteral("LASTPO"))->asInteger();
            unique->refresh();
            do {
                ++number;
            } while (numberTaken(unique, QString::number(number)));
            counter->fieldByName(QStringLiteral("LASTPO"))->setAsInteger(number);
            counter->post();
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        try {
            if (counter->state() != data::TDataSetState::dsBrowse)
                counter->cancel();
        } catch (...) {
        }
        // The lock is gone before the user is told.
        ui::showInformation(QStringLiteral("LastPO.DBF is currently in use, try later..."), {}, parent);
        return 0;
    }
    return number;
}

bool PONumberAvailable(TdmPO& module, const QString& number) {
    data::TTable* unique = module.tblUniquePO;
    unique->refresh();
    if (!numberTaken(unique, number))
        return true;
    // A new order is not stored yet: any order found is another one.
    if (module.tblPurch->state() == data::TDataSetState::dsInsert)
        return false;
    return unique->recNo() == module.apPurch->recNo();
}

}  // namespace purchasing
