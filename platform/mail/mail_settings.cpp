#include "platform/mail/mail_settings.h"

#include <charconv>

namespace mail {

namespace {

int wholeNumber(const std::string& text, int fallback) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (error == std::errc{} && end == text.data() + text.size() && value > 0) ? value : fallback;
}

}  // namespace

int SmtpSettings::effectivePort() const {
    if (port > 0)
        return port;
    switch (tls) {
        case Tls::None:
            return 25;
        case Tls::Implicit:
            return 465;
        case Tls::StartTls:
            break;
    }
    return 587;
}

SmtpSettings smtpSettings(const ini::IniFile& settings) {
    SmtpSettings s;
    s.host = settings.value(kMailSection, "Host", "");
    s.port = wholeNumber(settings.value(kMailSection, "Port", ""), 0);
    const std::string tls = settings.value(kMailSection, "TLS", "");
    if (ini::equalsNoCase(tls, "none"))
        s.tls = Tls::None;
    else if (ini::equalsNoCase(tls, "ssl") || ini::equalsNoCase(tls, "tls"))
        s.tls = Tls::Implicit;
    else
        s.tls = Tls::StartTls;
    s.user = settings.value(kMailSection, "User", "");
    s.password = settings.value(kMailSection, "Password", "");
    s.from = configuredSender(settings);
    s.timeout = std::chrono::seconds(wholeNumber(settings.value(kMailSection, "Timeout", ""), 30));
    return s;
}

std::string sendmailProgram(const ini::IniFile& settings) {
    const std::string program = settings.value(kMailSection, "Sendmail", "");
    return program.empty() ? std::string(kDefaultSendmail) : program;
}

std::string configuredSender(const ini::IniFile& settings) {
    return settings.value(kMailSection, "From", "");
}

bool storeSmtpPassword(std::string_view password, std::string& why) {
    if (password.find_first_of("\r\n") != std::string_view::npos) {
        why = "A password cannot hold a line break";
        return false;
    }
    const std::filesystem::path path = ini::vkwinIniPath();
    std::error_code error;
    if (std::filesystem::equivalent(path.parent_path(), std::filesystem::current_path(), error)) {
        why = "vkwin.ini lies in the data directory; the mail password is not stored there";
        return false;
    }
    std::filesystem::create_directories(path.parent_path(), error);
    ini::IniFile settings = ini::IniFile::load(path);
    // Quoted, so that blanks or quotes at either end of the password come back as they were.
    settings.setValue(kMailSection, "Password", "\"" + std::string(password) + "\"");
    if (!settings.save(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)) {
        why = "Unable to write " + path.string();
        return false;
    }
    return true;
}

}  // namespace mail
