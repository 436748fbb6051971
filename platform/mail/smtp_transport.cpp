#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/mail/transports.h"

namespace mail {

namespace {

struct Upload {
    const std::string& text;
    std::size_t sent = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t room = size * count;
    const std::size_t left = upload->text.size() - upload->sent;
    const std::size_t n = left < room ? left : room;
    std::memcpy(buffer, upload->text.data() + upload->sent, n);
    upload->sent += n;
    return n;
}

// A host name or address as the settings may give it: letters, digits, dots, dashes, or an IPv6
// address in brackets. Anything else could change the meaning of the URL built from it.
bool plainHost(const std::string& host) {
    if (host.empty())
        return false;
    if (host.front() == '[' && host.back() == ']')
        return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
    return host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
           std::string::npos;
}

}  // namespace

DeliveryResult sendViaSmtp(const SmtpSettings& settings, const Delivery& delivery) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    DeliveryResult result;
    if (!plainHost(settings.host)) {
        result.error = "The mail server name in vkwin.ini is not valid";
        return result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.error = "Unable to start the mail transfer";
        return result;
    }
    curl_slist* rawList = nullptr;
    for (const std::string& rcpt : delivery.recipients)
        rawList = curl_slist_append(rawList, ("<" + rcpt + ">").c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(rawList, &curl_slist_free_all);

    const std::string scheme = settings.tls == Tls::Implicit ? "smtps://" : "smtp://";
    const std::string url = scheme + settings.host + ":" + std::to_string(settings.effectivePort());
    const std::string from = "<" + delivery.from + ">";
    Upload upload{delivery.message};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(delivery.message.size()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout.count() * 1000));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count() * 1000));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (settings.tls == Tls::StartTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!settings.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK) {
        result.ok = true;
        return result;
    }
    result.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    // The server's words could echo what was sent; the password must not come back in them.
    if (!settings.password.empty()) {
        for (std::size_t at = result.error.find(settings.password); at != std::string::npos;
             at = result.error.find(settings.password))
            result.error.replace(at, settings.password.size(), "***");
    }
    return result;
}

}  // namespace mail
