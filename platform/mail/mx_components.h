#pragma once
// The mail components the forms send through: a session that signs on to the mail system the
// notification settings choose, a recipient list, and a message. "Internet / POP3 / SMTP" sends
// to the SMTP server of section MAIL of vkwin.ini; the other two systems hand the message to the
// machine's own mail system through its sendmail program. The components show no message boxes:
// they report through Active(), ErrorCode() and the error texts.

#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mail_settings.h"
#include "platform/mail/transports.h"

namespace mail {

enum TMailType { mtEXCHANGE, mtVIM, mtPOP3SMTP };

// The mail system an EMAILTYPE setting names: exactly "VIM / cc:MAIL / NOTES" or
// "Internet / POP3 / SMTP" (blanks at the end of the stored field aside); anything else, empty
// included, is the system's own mail.
TMailType mailTypeFor(std::string_view emailType);

class TMXSession {
public:
    TMailType MailType() const { return type_; }
    // Choosing another mail system ends the current sign-on.
    void setMailType(TMailType type);

    // Reads the settings of the chosen mail system; the session is active when they can carry a
    // message (an SMTP server named; a sendmail program that can be run).
    void SignOn();
    void SignOff();
    bool Active() const { return active_; }
    const std::string& ErrorText() const { return error_; }

    // Local mailbox names (no '@') are accepted by the machine's own mail system only.
    bool acceptsLocalNames() const { return type_ != mtPOP3SMTP; }
    // The sender of every message, from the settings (may be empty).
    const std::string& sender() const { return sender_; }
    DeliveryResult deliver(const Delivery& delivery) const;

private:
    TMailType type_ = mtEXCHANGE;
    bool active_ = false;
    std::string error_;
    SmtpSettings smtp_;
    std::string sendmail_;
    std::string sender_;
};

enum TRecipientKind { rkTo = 1, rkCc, rkBcc };

class TMXRecipient {
public:
    struct Entry {
        std::string address;
        TRecipientKind kind = rkTo;
    };

    void Clear();
    // Line breaks are taken out and blanks around the address dropped; whether the address is
    // valid is decided when the message is sent.
    void setAddress(std::string_view address);
    const std::string& Address() const { return address_; }
    // Adds the current address to the list.
    void Add(TRecipientKind kind = rkTo);
    const std::vector<Entry>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::string address_;
    std::vector<Entry> entries_;
};

enum TMessageError { meNone = 0, meNoSession, meNoRecipient, meBadAddress, meBadSender, meSendFailed };

class TMXMessage {
public:
    explicit TMXMessage(TMXSession& session) : session_(session) {}

    // Starts a new message: empty subject and text; the recipient list stays attached.
    void NewMessage();
    void setRecipients(TMXRecipient* recipients) { recipients_ = recipients; }
    void setSubject(std::string_view subject) { subject_ = subject; }
    void setText(std::string_view text) { text_ = text; }
    const std::string& Subject() const { return subject_; }
    const std::string& Text() const { return text_; }

    // Sends to every recipient of the attached list; ErrorCode() tells the outcome.
    void Send();
    int ErrorCode() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    void fail(TMessageError code, std::string text);

    TMXSession& session_;
    TMXRecipient* recipients_ = nullptr;
    std::string subject_;
    std::string text_;
    int error_ = meNone;
    std::string errorText_;
};

}  // namespace mail
