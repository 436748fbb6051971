#pragma once
// A small SMTP server on 127.0.0.1 (an ephemeral port) for tests: it answers in a thread of its
// own, records the envelope and the message of every mail it takes, and can refuse a recipient or
// every log-in. Each connection is bounded in time, so a test never hangs on it.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeSmtpServer {
public:
    struct Mail {
        std::string from;
        std::vector<std::string> recipients;
        std::string data;  // as received, without the closing dot line
    };

    FakeSmtpServer();
    ~FakeSmtpServer();
    FakeSmtpServer(const FakeSmtpServer&) = delete;
    FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;

    int port() const { return port_; }
    void setRefusedRecipient(std::string address);
    void setOfferLogIn(bool offer);  // advertise AUTH PLAIN LOGIN and refuse every attempt

    std::vector<Mail> mails() const;
    std::vector<std::string> commands() const;  // every command line received

private:
    void run();
    void serve(int client);

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    mutable std::mutex mutex_;
    std::string refused_;
    bool offerLogIn_ = false;
    std::vector<Mail> mails_;
    std::vector<std::string> commands_;
};
