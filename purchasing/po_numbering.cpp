#include "purchasing/po_numbering.h"

#include "platform/data/apollo.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "purchasing/dm_po.h"

namespace purchasing {

const char* const kCounterInUse = "LastPO.DBF is currently in use, try later...";

namespace {

bool numberTaken(data::TTable* unique, const QString& number) {
    return unique->findKey({number.toUpper()});
}

// The counter's record, made when the table has none, locked: false when another user holds it.
bool lockCounter(data::TTable* counter) {
    counter->refresh();
    counter->first();
    if (counter->isEmpty()) {
        counter->append();
        return true;
    }
    return counter->tryEdit();
}

void releaseCounter(data::TTable* counter) {
    try {
        if (counter->state() != data::TDataSetState::dsBrowse)
            counter->cancel();
    } catch (...) {
    }
}

}  // namespace

int NextFreePONumber(TdmPO& module, QWidget* parent) {
    data::TTable* counter = module.tblLastPO;
    data::TTable* unique = module.tblUniquePO;
    int number = 0;
    bool ok = false;
    try {
        // The counter is read only under its lock, so two users never get the same number.
        ok = lockCounter(counter);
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
        releaseCounter(counter);
        // The lock is gone before the user is told.
        ui::showInformation(QString::fromLatin1(kCounterInUse), {}, parent);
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
    // Every order with the number is looked at: the one found first may be this order itself.
    const quint32 own = module.apPurch->recNo();
    const QString key = number.trimmed().toUpper();
    data::TField* ponum = unique->fieldByName(QStringLiteral("PONUM"));
    for (; !unique->eof() && ponum->asString().trimmed().toUpper() == key; unique->next())
        if (unique->recNo() != own)
            return false;
    return true;
}

NumberingLock::NumberingLock(TdmPO& module) : module_(module) {
    try {
        held_ = lockCounter(module_.tblLastPO);
    } catch (const std::exception&) {
        held_ = false;
    }
    if (!held_)
        releaseCounter(module_.tblLastPO);
}

NumberingLock::~NumberingLock() {
    data::TTable* counter = module_.tblLastPO;
    // A counter record made for the lock is kept: numbering starts from it.
    try {
        if (counter->state() == data::TDataSetState::dsInsert)
            counter->post();
    } catch (...) {
    }
    releaseCounter(counter);
}

}  // namespace purchasing
