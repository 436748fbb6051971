#include "helpdesk/work_order_number.h"

#include <exception>

#include "platform/data/field.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"

namespace helpdesk {

namespace {

// Takes the number; throws whatever the lock or the write raises.
int takeNumber(data::TTable& lastWO, data::TField& woNum) {
    lastWO.refresh();  // another user's number must be seen
    lastWO.first();
    lastWO.edit();  // the lock; the record is read again once it is held
    data::TField* last = lastWO.fieldByName(QStringLiteral("LAST"));
    const int next = last->asInteger() + 1;
    woNum.setAsInteger(next);
    last->setAsInteger(next);
    lastWO.post();  // write and unlock
    return next;
}

void letGo(data::TTable& lastWO) {
    try {
        if (lastWO.state() == data::TDataSetState::dsEdit || lastWO.state() == data::TDataSetState::dsInsert)
            lastWO.cancel();
    } catch (const std::exception&) {
        // The lock goes with the cancel; nothing more can be done about a failing one.
    }
}

}  // namespace

int NextWorkOrderNumber(data::TTable& lastWO, data::TField& woNum, QWidget* parent) {
    for (;;) {
        try {
            return takeNumber(lastWO, woNum);
        } catch (const std::exception&) {
            // Released before the question, so no one else waits on the user's answer.
            letGo(lastWO);
        }
        woNum.setAsInteger(0);
        ui::MessageRequest request;
        request.type = ui::MsgType::Error;
        request.text = QString::fromLatin1(kNumberLockMessage);
        request.buttons = ui::mbRetry | ui::mbIgnore;
        if (ui::messageBox(request, parent) == ui::mbIgnore)
            return 0;
    }
}

}  // namespace helpdesk
