#include "tests/support/fake_modem.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/serial/fd_io.h"

FakeModem::FakeModem() {
    termios raw{};
    ::cfmakeraw(&raw);
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    devicePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

FakeModem::~FakeModem() {
    ::close(master_);
    ::close(slave_);
}

std::string FakeModem::service(std::chrono::milliseconds quiet) {
    std::string got;
    char buffer[256];
    for (;;) {
        const long n = serial::readSome(master_, buffer, sizeof buffer, quiet);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    received_ += got;
    for (char c : got) {
        if (c == '\r') {
            answerLine(pendingLine_);
            pendingLine_.clear();
        } else if (c != '\n') {
            pendingLine_ += c;
        }
    }
    return got;
}

void FakeModem::answerLine(std::string_view line) {
    if (silent_)
        return;
    send(std::string(line) + "\r");  // echo, as with E1
    const bool dial = line.size() >= 3 && (line.substr(0, 3) == "ATD" || line.substr(0, 3) == "atd");
    if (!dial)
        return send("\r\nOK\r\n");
    switch (dialAnswer_) {
        case DialAnswer::Ok:
            return send("\r\nOK\r\n");
        case DialAnswer::NoDialtone:
            return send("\r\nNO DIALTONE\r\n");
        case DialAnswer::Busy:
            return send("\r\nBUSY\r\n");
        case DialAnswer::NoCarrier:
            return send("\r\nNO CARRIER\r\n");
        case DialAnswer::Silent:
            return;
    }
}

void FakeModem::send(std::string_view text) {
    answered_ += text;
    serial::writeAll(master_, text.data(), text.size(), std::chrono::milliseconds(100));
}

void FakeModem::holdLine() {
    ::tcflow(slave_, TCOOFF);
}
void FakeModem::releaseLine() {
    ::tcflow(slave_, TCOON);
}

PortMapping::PortMapping(const std::string& portName, const std::string& devicePath) {
    if (const char* old = std::getenv("VKWIN_WINDIR")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vkwin-ports-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    std::ofstream(directory_ / "vkwin.ini") << "[PORTS]\n" << portName << "=" << devicePath << "\n";
    ::setenv("VKWIN_WINDIR", directory_.c_str(), 1);
}

PortMapping::~PortMapping() {
    if (hadPrevious_) {
        ::setenv("VKWIN_WINDIR", previous_.c_str(), 1);
    } else {
        ::unsetenv("VKWIN_WINDIR");
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}
