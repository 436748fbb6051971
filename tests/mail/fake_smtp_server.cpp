#include "tests/mail/fake_smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

void sendText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

std::string between(const std::string& line, char open, char close) {
    const std::size_t a = line.find(open);
    const std::size_t b = line.rfind(close);
    return (a == std::string::npos || b == std::string::npos || b <= a) ? std::string()
                                                                        : line.substr(a + 1, b - a - 1);
}

}  // namespace

FakeSmtpServer::FakeSmtpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

FakeSmtpServer::~FakeSmtpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void FakeSmtpServer::setRefusedRecipient(std::string address) {
    std::lock_guard lock(mutex_);
    refused_ = std::move(address);
}

void FakeSmtpServer::setOfferLogIn(bool offer) {
    std::lock_guard lock(mutex_);
    offerLogIn_ = offer;
}

std::vector<FakeSmtpServer::Mail> FakeSmtpServer::mails() const {
    std::lock_guard lock(mutex_);
    return mails_;
}

std::vector<std::string> FakeSmtpServer::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void FakeSmtpServer::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        serve(client);
        ::close(client);
    }
}

void FakeSmtpServer::serve(int client) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string input;
    Mail mail;
    bool inData = false;
    sendText(client, "220 fake.test ESMTP\r\n");
    for (;;) {
        // Everything complete in the input first, then wait for more.
        for (bool progress = true; progress;) {
            progress = false;
            if (inData) {
                const std::size_t end = input.find("\r\n.\r\n");
                if (end == std::string::npos)
                    break;
                mail.data = input.substr(0, end + 2);
                input.erase(0, end + 5);
                inData = false;
                {
                    std::lock_guard lock(mutex_);
                    mails_.push_back(mail);
                }
                mail = {};
                sendText(client, "250 queued\r\n");
                progress = true;
                continue;
            }
            const std::size_t eol = input.find("\r\n");
            if (eol == std::string::npos)
                break;
            progress = true;
            const std::string line = input.substr(0, eol);
            input.erase(0, eol + 2);
            std::string refused;
            bool offerLogIn = false;
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(line);
                refused = refused_;
                offerLogIn = offerLogIn_;
            }
            const std::string verb = upper(line.substr(0, 4));
            if (verb == "EHLO") {
                sendText(client,
                         offerLogIn ? "250-fake.test\r\n250 AUTH PLAIN LOGIN\r\n" : "250 fake.test\r\n");
            } else if (verb == "HELO") {
                sendText(client, "250 fake.test\r\n");
            } else if (verb == "AUTH") {
                sendText(client, "535 5.7.8 Authentication failed for " + line + "\r\n");
            } else if (verb == "MAIL") {
                mail.from = between(line, '<', '>');
                sendText(client, "250 OK\r\n");
            } else if (verb == "RCPT") {
                const std::string rcpt = between(line, '<', '>');
                if (!refused.empty() && rcpt == refused) {
                    sendText(client, "550 5.1.1 No such user\r\n");
                } else {
                    mail.recipients.push_back(rcpt);
                    sendText(client, "250 OK\r\n");
                }
            } else if (verb == "DATA") {
                inData = true;
                sendText(client, "354 go ahead\r\n");
            } else if (verb == "QUIT") {
                sendText(client, "221 bye\r\n");
                return;
            } else {
                sendText(client, "250 OK\r\n");
            }
        }
        if (stop_ || Clock::now() >= deadline)
            return;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        input.append(buffer, static_cast<std::size_t>(n));
    }
}
