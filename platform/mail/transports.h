#pragma once
// Delivery of one composed message: to an SMTP server, or to the machine's own mail system
// through the sendmail interface.

#include <chrono>
#include <string>
#include <vector>

#include "platform/mail/mail_settings.h"

namespace mail {

struct Delivery {
    std::string from;                     // envelope sender; may be empty
    std::vector<std::string> recipients;  // checked addresses
    std::string message;                  // headers and body, CR LF line ends
};

struct DeliveryResult {
    bool ok = false;
    std::string error;  // why not; never holds the password
};

DeliveryResult sendViaSmtp(const SmtpSettings& settings, const Delivery& delivery);

// Runs `program -i -- recipient...` (no shell) with the message on its standard input; the
// delivery counts when the program exits with status 0 within `timeout`.
DeliveryResult sendViaSendmail(const std::string& program, const Delivery& delivery,
                               std::chrono::milliseconds timeout);

}  // namespace mail
