#pragma once
// One serial port, opened by its program name ("COM1" ...) and held exclusively: another program
// (or another part of this one) that tries to open it meanwhile is refused. Input and output never
// block beyond the time limit a call is given.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/serial/fd_io.h"

namespace serial {

enum class Access { ReadOnly, WriteOnly, ReadWrite };
enum class Parity { None, Even, Odd };

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the existing device of the port (nothing is created) and claims it. The line settings
    // stay as the device has them. On failure returns false and errorText() says why.
    bool open(std::string_view portName, Access access);
    // The same for a device path, for ports not known by a program name.
    bool openDevice(const std::string& devicePath, Access access);
    bool isOpen() const { return fd_ >= 0; }

    // Raw 8-bit line at `baud` (a standard rate such as 9600); false for an unknown rate.
    bool setSpeed(int baud);
    // Speed, data bits (5 to 8), parity and stop bits (1 or 2), raw otherwise.
    bool setLine(int baud, int dataBits, Parity parity, int stopBits);

    WriteResult write(std::string_view bytes, std::chrono::milliseconds timeout);
    // Waits until the device has sent everything written, up to `timeout`.
    bool drain(std::chrono::milliseconds timeout);
    long read(void* data, std::size_t size, std::chrono::milliseconds timeout);

    // Releases the port after giving the device up to `drainTimeout` to send what was written;
    // what it could not send by then is dropped, so that closing never waits on a line that does
    // not move.
    void close(std::chrono::milliseconds drainTimeout = std::chrono::seconds(2));

    const std::string& devicePath() const { return devicePath_; }
    const std::string& errorText() const { return errorText_; }

private:
    int fd_ = -1;
    std::string devicePath_;
    std::string errorText_;
};

}  // namespace serial
