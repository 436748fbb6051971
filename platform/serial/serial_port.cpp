#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/serial/port_names.h"

namespace serial {

namespace {

bool speedConstant(int baud, speed_t& speed) {
    static constexpr struct {
        int baud;
        speed_t speed;
    } rates[] = {{300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},   {4800, B4800},
                 {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& rate : rates) {
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    }
    return false;
}

std::string describe(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

SerialPort::~SerialPort() {
    close();
}

bool SerialPort::open(std::string_view portName, Access access) {
    const std::string path = devicePathForPort(portName);
    if (path.empty()) {
        close();
        errorText_ = "no device for port " + std::string(portName);
        return false;
    }
    return openDevice(path, access);
}

bool SerialPort::openDevice(const std::string& devicePath, Access access) {
    close();
    devicePath_ = devicePath;
    int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    flags |= access == Access::ReadOnly ? O_RDONLY : access == Access::WriteOnly ? O_WRONLY : O_RDWR;
    const int fd = ::open(devicePath.c_str(), flags);
    if (fd < 0) {
        errorText_ = describe(devicePath, errno);
        return false;
    }
    // A serial port is a terminal; anything else (a plain file named by mistake) is not a port.
    // The lock keeps other openers out even when they could override the terminal's exclusive
    // mode.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        errorText_ = describe(devicePath, errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    errorText_.clear();
    return true;
}

bool SerialPort::setSpeed(int baud) {
    return setLine(baud, 8, Parity::None, 1);
}

bool SerialPort::setLine(int baud, int dataBits, Parity parity, int stopBits) {
    speed_t speed{};
    if (fd_ < 0 || !speedConstant(baud, speed) || dataBits < 5 || dataBits > 8 || stopBits < 1 ||
        stopBits > 2) {
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[dataBits - 5] | CREAD | CLOCAL;
    if (parity != Parity::None)
        tio.c_cflag |= PARENB;
    if (parity == Parity::Odd)
        tio.c_cflag |= PARODD;
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

WriteResult SerialPort::write(std::string_view bytes, std::chrono::milliseconds timeout) {
    if (fd_ < 0)
        return WriteResult{0, false, EBADF};
    return writeAll(fd_, bytes.data(), bytes.size(), timeout);
}

bool SerialPort::drain(std::chrono::milliseconds timeout) {
    if (fd_ < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int pending = 0;
        if (::ioctl(fd_, TIOCOUTQ, &pending) != 0)
            return false;
        if (pending == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

long SerialPort::read(void* data, std::size_t size, std::chrono::milliseconds timeout) {
    if (fd_ < 0)
        return -1;
    return readSome(fd_, data, size, timeout);
}

void SerialPort::close(std::chrono::milliseconds drainTimeout) {
    if (fd_ < 0)
        return;
    if (!drain(drainTimeout))
        ::tcflush(fd_, TCOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the lock
    fd_ = -1;
}

}  // namespace serial
