#include "tests/pager/fake_paging_terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/serial/fd_io.h"

namespace {
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15, SUB = 0x1A, ESC = 0x1B, RS = 0x1E,
               CR = 0x0D;
}

FakePagingTerminal::FakePagingTerminal() {
    termios raw{};
    ::cfmakeraw(&raw);
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    devicePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

FakePagingTerminal::~FakePagingTerminal() {
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::close(slave_);
}

void FakePagingTerminal::run() {
    char buffer[256];
    while (!stop_) {
        const long n = serial::readSome(master_, buffer, sizeof buffer, std::chrono::milliseconds(10));
        for (long i = 0; i < n; ++i) {
            if (connected_) {
                data_ += buffer[i];
                onServiceInput();
            } else {
                onCommandByte(buffer[i]);
            }
        }
    }
}

void FakePagingTerminal::onCommandByte(char c) {
    if (c == CR) {
        send(line_ + "\r");  // echo
        onCommandLine(line_);
        line_.clear();
    } else if (c != '\n') {
        line_ += c;
        if (line_.ends_with("+++")) {
            std::lock_guard lock(mutex_);
            escapeInCommandMode_ = true;
        }
    }
}

void FakePagingTerminal::onCommandLine(const std::string& raw) {
    // A modem looks for "AT" and ignores what comes before it on the line.
    const std::size_t at = raw.find("AT");
    if (at == std::string::npos) {
        if (!raw.empty())
            violation("not a modem command: " + raw);
        return;
    }
    const std::string line = raw.substr(at);
    {
        std::lock_guard lock(mutex_);
        commands_.push_back({line, std::chrono::steady_clock::now()});
    }
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            violation("control character in a modem command");
    }
    if (line.rfind("ATD", 0) != 0)
        return send("\r\nOK\r\n");
    if (!line.empty() && line.back() == ';')
        return send("\r\nOK\r\n");
    const std::string answer = behaviour().dialAnswer;
    send("\r\n" + answer + "\r\n");
    if (answer.rfind("CONNECT", 0) == 0) {
        connected_ = true;
        prompted_ = false;
        data_.clear();
    }
}

void FakePagingTerminal::onServiceInput() {
    for (;;) {
        if (data_.empty())
            return;
        const char first = data_.front();
        if (data_.rfind("+++", 0) == 0) {
            data_.erase(0, 3);
            connected_ = false;
            send("\r\nOK\r\n");
            // What follows belongs to command mode.
            const std::string rest = data_;
            data_.clear();
            for (char c : rest)
                onCommandByte(c);
            return;
        }
        if (first == '+' && data_.size() < 3)
            return;  // perhaps the escape sequence
        if (first == CR) {
            data_.erase(0, 1);
            if (!prompted_ && !behaviour().silentService) {
                prompted_ = true;
                send("ID=");
            }
            continue;
        }
        if (first == ESC) {
            const std::size_t end = data_.find(CR);
            if (end == std::string::npos)
                return;
            const std::string logOn = data_.substr(1, end - 1);
            data_.erase(0, end + 1);
            {
                std::lock_guard lock(mutex_);
                ++logOns_;
            }
            if (logOn.rfind("PG1", 0) != 0)
                violation("log-on not PG1: " + logOn);
            if (behaviour().refuseLogOn) {
                send(std::string("\r") + ESC + EOT + "\r");
                continue;
            }
            send(std::string("110 1.8\r") + ACK + "\r" + ESC + "[p\r");
            continue;
        }
        if (first == STX) {
            std::size_t end = data_.find(ETX);
            if (end == std::string::npos)
                return;
            if (data_.size() < end + 5)
                return;
            const std::string block = data_.substr(0, end + 5);
            data_.erase(0, end + 5);
            checkBlock(block);
            continue;
        }
        if (first == EOT) {
            if (data_.size() < 2)
                return;
            if (data_[1] != CR)
                violation("log-off not followed by CR");
            data_.erase(0, 2);
            {
                std::lock_guard lock(mutex_);
                loggedOff_ = true;
            }
            send(std::string("115 Goodbye\r") + ESC + EOT + "\r");
            if (behaviour().hangUpAfterLogOff) {
                connected_ = false;
                send("\r\nNO CARRIER\r\n");
                const std::string rest = data_;
                data_.clear();
                for (char c : rest)
                    onCommandByte(c);
                return;
            }
            continue;
        }
        violation("stray character " + std::to_string(static_cast<int>(static_cast<unsigned char>(first))));
        data_.erase(0, 1);
    }
}

void FakePagingTerminal::checkBlock(const std::string& block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(block);
    }
    if (block.size() > 250)
        violation("block longer than 250 characters");
    if (block.back() != CR)
        violation("block not closed by CR");
    const std::size_t etx = block.size() - 5;
    unsigned sum = 0;
    for (std::size_t i = 0; i <= etx; ++i)
        sum += static_cast<unsigned char>(block[i]) & 0x7Fu;
    const std::string expected{static_cast<char>('0' + ((sum >> 8) & 0xF)),
                               static_cast<char>('0' + ((sum >> 4) & 0xF)),
                               static_cast<char>('0' + (sum & 0xF))};
    if (block.substr(etx + 1, 3) != expected)
        violation("wrong checksum");

    // Fields between STX and ETX, each ended by CR; only printable characters and SUB escapes.
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 1; i < etx; ++i) {
        const char c = block[i];
        if (c == CR) {
            fields.push_back(field);
            field.clear();
        } else if (c == SUB && i + 1 < etx && block[i + 1] >= 0x40 && block[i + 1] < 0x60) {
            field += static_cast<char>(block[++i] - 0x40);
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            violation("unescaped character " +
                      std::to_string(static_cast<int>(static_cast<unsigned char>(c))));
        } else {
            field += c;
        }
    }
    if (!field.empty() || fields.size() != 2)
        violation("block does not hold two fields each ended by CR");

    bool nak = false;
    std::string refused;
    {
        std::lock_guard lock(mutex_);
        nak = behaviour_.nakBlocks > 0;
        if (nak)
            --behaviour_.nakBlocks;
        refused = behaviour_.refusedPager;
    }
    if (nak)
        return send(std::string(1, NAK) + "\r");
    if (!fields.empty() && !refused.empty() && fields[0] == refused)
        return send(std::string("505 Invalid pager ID\r") + RS + "\r");
    if (fields.size() == 2) {
        std::lock_guard lock(mutex_);
        pages_.push_back({fields[0], fields[1]});
    }
    send(std::string("211 Page accepted\r") + ACK + "\r");
}

void FakePagingTerminal::send(const std::string& text) {
    serial::writeAll(master_, text.data(), text.size(), std::chrono::milliseconds(200));
}

void FakePagingTerminal::violation(const std::string& what) {
    std::lock_guard lock(mutex_);
    violations_.push_back(what);
}

void FakePagingTerminal::setBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = std::move(behaviour);
}
FakePagingTerminal::Behaviour FakePagingTerminal::behaviour() const {
    std::lock_guard lock(mutex_);
    return behaviour_;
}

std::vector<FakePagingTerminal::Page> FakePagingTerminal::pages() const {
    std::lock_guard lock(mutex_);
    return pages_;
}
std::vector<std::string> FakePagingTerminal::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}
std::vector<FakePagingTerminal::Command> FakePagingTerminal::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}
std::vector<std::string> FakePagingTerminal::violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}
int FakePagingTerminal::logOns() const {
    std::lock_guard lock(mutex_);
    return logOns_;
}
bool FakePagingTerminal::escapeInCommandMode() const {
    std::lock_guard lock(mutex_);
    return escapeInCommandMode_;
}
bool FakePagingTerminal::loggedOff() const {
    std::lock_guard lock(mutex_);
    return loggedOff_;
}
