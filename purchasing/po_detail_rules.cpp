#include "purchasing/po_detail_rules.h"

#include <QDate>
#include <QStringList>
#include <utility>

#include "core/text_helpers.h"
#include "platform/data/apollo.h"
#include "platform/data/errors.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"
#include "purchasing/dm_po.h"
#include "purchasing/po_match.h"
#include "purchasing/po_numbering.h"
#include "purchasing/table_access.h"

namespace purchasing {

namespace {

using data::TDataSetState;

// CONFIG.DBF fields joined by a single carriage return, empty ones included.
QString joinedConfigLines(data::TTable* config, const char* prefix) {
    QStringList lines;
    for (int i = 1; i <= 4; ++i)
        lines << core::TrimRight(
            config->fieldByName(QString::fromLatin1(prefix) + QString::number(i))->asString());
    return lines.join(QLatin1Char('\r'));
}

const QString kNumberTaken = QStringLiteral("That PO Number is already in use");

}  // namespace

PODetailRules::PODetailRules(TdmPO& module, bool readOnly, QWidget* messageParent)
    : module_(module), readOnly_(readOnly), parent_(messageParent) {}

QString PODetailRules::orderNumber() const {
    return core::TrimRight(fieldOf(module_.tblPurch, "PONUM")->asString());
}

void PODetailRules::setLineQuery(const QString& number) {
    module_.apPOItem->query(number.isEmpty() ? QStringLiteral("UPPER(PONUM) = \"$$$\" ")
                                             : wholeValueMatch(QStringLiteral("PONUM"), number));
    module_.tblPOItem->first();
}

void PODetailRules::open() {
    data::TTable* purch = module_.tblPurch;
    module_.tblPOItem->refresh();
    if (purch->state() == TDataSetState::dsInsert) {
        IsNewOrder = true;
        data::TTable* config = module_.tblConfig;
        config->refresh();
        config->first();
        const bool autoNumber = !config->isEmpty() && fieldOf(config, "PO_AUTONUM")->asBoolean();
        if (autoNumber) {
            // A number that could not be drawn leaves the field empty: "0" would be an order number
            // like any other, shared by every order whose numbering failed.
            if (const int number = NextFreePONumber(module_, parent_))
                fieldOf(purch, "PONUM")->setAsString(QString::number(number));
        }
        fieldOf(purch, "PODATE")->setAsDate(QDate::currentDate());
        if (!config->isEmpty()) {
            fieldOf(purch, "SHIPTO")->setAsString(joinedConfigLines(config, "SHIPTO"));
            fieldOf(purch, "BILLTO")->setAsString(joinedConfigLines(config, "BILLTO"));
        }
        CurrentNumber = autoNumber ? orderNumber() : QString();
        WasOpen = true;
    } else {
        CurrentNumber = orderNumber();
        WasOpen = fieldOf(purch, "RECEIVED")->isNull();
    }
    NumberAtOpen = CurrentNumber;
    setLineQuery(CurrentNumber);
    if (!IsNewOrder)
        for (const quint32 recno : module_.tblPOItem->recordNumbers())
            ownLines_.insert(recno);
}

void PODetailRules::moveLines(const QString& from, const QString& to) {
    data::TTable* lines = module_.tblPOItem;
    module_.apPOItem->query(wholeValueMatch(QStringLiteral("PONUM"), from));
    for (const quint32 recno : lines->recordNumbers()) {
        if (!ownLines_.contains(recno) || !lines->gotoRecord(recno))
            continue;
        lines->edit();
        fieldOf(lines, "PONUM")->setAsString(to);
        lines->post();
    }
}

void PODetailRules::deleteOwnLines() {
    data::TTable* lines = module_.tblPOItem;
    if (CurrentNumber.isEmpty())
        return;  // without a number the order has no lines
    module_.apPOItem->query(wholeValueMatch(QStringLiteral("PONUM"), CurrentNumber));
    for (const quint32 recno : lines->recordNumbers())
        if (ownLines_.contains(recno) && lines->gotoRecord(recno))
            lines->deleteRecord();
}

PODetailRules::NumberChange PODetailRules::changeNumber(const QString& number) {
    const NumberChange outcome = [&] {
        if (number == CurrentNumber)
            return NumberChange::Unchanged;
        if (!PONumberAvailable(module_, number)) {
            ui::showInformation(kNumberTaken, {}, parent_);
            return NumberChange::Taken;
        }
        data::TTable* purch = module_.tblPurch;
        if (!purch->modified() && browsing(purch) && !purch->tryEdit()) {
            ui::showError(QString::fromLatin1(data::kRecordInUse), {}, parent_);
            return NumberChange::Locked;
        }
        fieldOf(purch, "PONUM")->setAsString(number);
        if (!(FirstNumberExit && IsNewOrder))
            moveLines(CurrentNumber, number);
        CurrentNumber = number;
        setLineQuery(CurrentNumber);
        module_.RecalcPOSubtotal();
        return NumberChange::Changed;
    }();
    FirstNumberExit = false;
    return outcome;
}

bool PODetailRules::numberStillFree() {
    if (PONumberAvailable(module_, orderNumber()))
        return true;
    ui::showInformation(kNumberTaken, {}, parent_);
    return false;
}

bool PODetailRules::store(const std::function<bool()>& beforePost) {
    data::TTable* purch = module_.tblPurch;
    data::TTable* lines = module_.tblPOItem;
    if (readOnly_)
        return true;  // nothing of this user's is ever written
    NumberingLock lock(module_);
    if (!lock.held()) {
        ui::showInformation(QString::fromLatin1(kCounterInUse), {}, parent_);
        return false;
    }
    if (!browsing(purch) && !numberStillFree())
        return false;
    if (beforePost && !beforePost())
        return false;
    if (!browsing(lines))
        lines->post();
    if (!browsing(purch))
        purch->post();
    return true;
}

bool PODetailRules::lockForLines() {
    if (readOnly_)
        return true;
    data::TTable* purch = module_.tblPurch;
    if (browsing(purch) && !purch->tryEdit()) {
        ui::showInformation(QStringLiteral("Record Locked by another user"), {}, parent_);
        return false;
    }
    // A new order waits for Save; an existing one's header so far is stored and its lock let go.
    if (purch->state() == TDataSetState::dsEdit)
        return store();
    return true;
}

void PODetailRules::takeBackNumber() {
    data::TTable* purch = module_.tblPurch;
    const bool renumbered = orderNumber() != NumberAtOpen;
    if (!renumbered && !LinesChanged)
        return;
    setLineQuery(NumberAtOpen);
    if (browsing(purch))
        purch->edit();
    if (renumbered)  // a line command or Print stored the new number already
        fieldOf(purch, "PONUM")->setAsString(NumberAtOpen);
    // The lines were stored as they changed: the order's amounts must follow them.
    module_.RecalcPOSubtotal();
    purch->post();
}

void PODetailRules::cancel() {
    data::TTable* purch = module_.tblPurch;
    data::TTable* lines = module_.tblPOItem;
    try {
        if (!browsing(lines))
            lines->cancel();
        lines->first();
        if (IsNewOrder) {
            deleteOwnLines();
            if (storedNewOrder_) {  // Print stored it: it goes the way a deleted order goes
                if (!browsing(purch))
                    purch->cancel();
                // Without the list's delete rule, which takes every line of the number: its own
                // lines have gone already, and any others under it are another user's.
                const auto rule = std::exchange(purch->BeforeDelete, {});
                struct PutBack {
                    data::TTable* table;
                    const std::function<void(data::TTable&)>& rule;
                    ~PutBack() { table->BeforeDelete = rule; }
                } putBack{purch, rule};
                purch->deleteRecord();
            }
        } else if (!readOnly_ && CurrentNumber != NumberAtOpen) {
            moveLines(CurrentNumber, NumberAtOpen);
        }
        if (!browsing(purch))
            purch->cancel();
        if (!IsNewOrder && !readOnly_)
            takeBackNumber();
    } catch (...) {
        try {
            if (!browsing(purch))
                purch->cancel();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace purchasing
