#include "platform/mail/mx_components.h"

#include <unistd.h>

#include <ctime>

#include "platform/mail/mail_text.h"

namespace mail {

namespace {

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

TMailType mailTypeFor(std::string_view emailType) {
    const std::string_view type = withoutTrailingBlanks(emailType);
    if (type == "VIM / cc:MAIL / NOTES")
        return mtVIM;
    if (type == "Internet / POP3 / SMTP")
        return mtPOP3SMTP;
    return mtEXCHANGE;
}

void TMXSession::setMailType(TMailType type) {
    if (type != type_)
        SignOff();
    type_ = type;
}

void TMXSession::SignOn() {
    SignOff();
    const std::filesystem::path iniPath = ini::vkwinIniPath();
    const ini::IniFile settings = ini::IniFile::load(iniPath);
    if (type_ == mtPOP3SMTP) {
        smtp_ = smtpSettings(settings);
        if (!smtp_.password.empty()) {
            std::error_code error;
            if (std::filesystem::equivalent(iniPath.parent_path(), std::filesystem::current_path(), error)) {
                smtp_ = {};
                error_ = "The mail password must not be kept in the data directory";
                return;
            }
            // A file holding the password is for its owner's eyes only.
            std::filesystem::permissions(
                iniPath, std::filesystem::perms::group_all | std::filesystem::perms::others_all,
                std::filesystem::perm_options::remove, error);
        }
        sender_ =
            !smtp_.from.empty() ? smtp_.from : (isValidAddress(smtp_.user) ? smtp_.user : std::string());
        if (smtp_.host.empty()) {
            error_ = "No mail server is set (section MAIL of vkwin.ini)";
            return;
        }
    } else {
        sendmail_ = sendmailProgram(settings);
        sender_ = configuredSender(settings);
        // Only a full path: a bare name would be looked for in the current (shared data) directory.
        if (sendmail_.empty() || sendmail_.front() != '/' || ::access(sendmail_.c_str(), X_OK) != 0) {
            error_ = "The mail program " + sendmail_ + " cannot be run";
            return;
        }
    }
    active_ = true;
}

void TMXSession::SignOff() {
    active_ = false;
    error_.clear();
    smtp_ = {};
    sendmail_.clear();
    sender_.clear();
}

DeliveryResult TMXSession::deliver(const Delivery& delivery) const {
    if (!active_)
        return {false, "No active mail session"};
    if (type_ == mtPOP3SMTP)
        return sendViaSmtp(smtp_, delivery);
    return sendViaSendmail(sendmail_, delivery, std::chrono::seconds(60));
}

void TMXRecipient::Clear() {
    address_.clear();
    entries_.clear();
}

void TMXRecipient::setAddress(std::string_view address) {
    address_ = trimmed(withoutLineBreaks(address));
}

void TMXRecipient::Add(TRecipientKind kind) {
    entries_.push_back({address_, kind});
}

void TMXMessage::NewMessage() {
    subject_.clear();
    text_.clear();
    error_ = meNone;
    errorText_.clear();
}

void TMXMessage::fail(TMessageError code, std::string text) {
    error_ = code;
    errorText_ = std::move(text);
}

void TMXMessage::Send() {
    error_ = meNone;
    errorText_.clear();
    if (!session_.Active())
        return fail(meNoSession, "No active mail session");
    if (!recipients_ || recipients_->Entries().empty())
        return fail(meNoRecipient, "The message has no recipient");

    MessageText message;
    Delivery delivery;
    for (const TMXRecipient::Entry& entry : recipients_->Entries()) {
        if (!isValidAddress(entry.address, session_.acceptsLocalNames()))
            return fail(meBadAddress,
                        entry.address.empty() ? "Empty address" : "Not a valid address: " + entry.address);
        if (entry.kind != rkBcc)
            message.to.push_back(entry.address);
        delivery.recipients.push_back(entry.address);
    }
    const std::string& sender = session_.sender();
    if (!sender.empty() && !isValidAddress(sender, session_.acceptsLocalNames()))
        return fail(meBadSender, "The sender address in vkwin.ini is not valid");
    message.from = sender;
    message.subject = subject_;
    message.body = text_;
    delivery.from = sender;
    delivery.message = composeMessage(message, std::time(nullptr));

    const DeliveryResult result = session_.deliver(delivery);
    if (!result.ok)
        fail(meSendFailed, result.error);
}

}  // namespace mail
