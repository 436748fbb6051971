#pragma once
// Where mail goes, from section MAIL of the user's own vkwin.ini:
//   Host, Port, TLS (none, starttls, ssl; starttls when missing), User, Password, From,
//   Timeout (seconds) for the SMTP server;
//   Sendmail: the machine's sendmail program (/usr/sbin/sendmail when missing).
// The password is kept only there, in a file readable by its owner alone.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ini/ini_file.h"

namespace mail {

enum class Tls { None, StartTls, Implicit };

struct SmtpSettings {
    std::string host;
    int port = 0;  // 0: the usual port for the TLS choice
    Tls tls = Tls::StartTls;
    std::string user;
    std::string password;  // never shown, never logged
    std::string from;      // sender address; the user when empty
    std::chrono::seconds timeout{30};

    int effectivePort() const;
};

inline constexpr std::string_view kMailSection = "MAIL";
inline constexpr std::string_view kDefaultSendmail = "/usr/sbin/sendmail";

SmtpSettings smtpSettings(const ini::IniFile& settings);
std::string sendmailProgram(const ini::IniFile& settings);
// The sender address configured for any mail system (MAIL From), else empty.
std::string configuredSender(const ini::IniFile& settings);

// Stores the SMTP password in the user's vkwin.ini and makes that file readable by its owner
// alone. Refused (false, with the reason) when vkwin.ini lies in the current directory, which is
// the shared data directory while the program runs.
bool storeSmtpPassword(std::string_view password, std::string& why);

}  // namespace mail
