#include "platform/mail/empty_message.h"

namespace mail {

EmptyMessageResult sendEmptyMessage(TMailType type, const std::string& address) {
    TMXSession session;
    session.setMailType(type);
    session.SignOn();
    if (!session.Active())
        return EmptyMessageResult::NoSession;
    TMXRecipient recipients;
    recipients.setAddress(address);
    recipients.Add(rkTo);
    TMXMessage message(session);
    message.NewMessage();
    message.setRecipients(&recipients);
    message.Send();
    return message.ErrorCode() == meNone ? EmptyMessageResult::Sent : EmptyMessageResult::Failed;
}

}  // namespace mail
