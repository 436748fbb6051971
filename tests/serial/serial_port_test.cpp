#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial/fd_io.h"
#include "platform/serial/port_names.h"
#include "platform/serial/serial_port.h"
#include "tests/support/fake_modem.h"

using namespace std::chrono_literals;

namespace {

TEST(PortNames, ComPortsMapToSerialDevicesUnlessVkwinIniSaysOtherwise) {
    PortMapping mapping("COM3", "/dev/ttyUSB0");
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"com2", "/dev/ttyS1"},
        {"COM3", "/dev/ttyUSB0"},
        {"COM4", "/dev/ttyS3"},
        {"COM5", ""},
        {"COM0", ""},
        {"LPT1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serial::devicePathForPort(c.name), c.path) << c.name;
}

TEST(SerialPort, WritesAndReadsThroughTheMappedDevice) {
    FakeModem modem;
    PortMapping mapping("COM2", modem.devicePath());
    serial::SerialPort port;
    ASSERT_TRUE(port.open("COM2", serial::Access::ReadWrite)) << port.errorText();
    EXPECT_EQ(port.devicePath(), modem.devicePath());
    EXPECT_TRUE(port.setSpeed(9600));
    EXPECT_FALSE(port.setSpeed(12345));

    const auto sent = port.write("ATZ\r", 500ms);
    EXPECT_TRUE(sent.complete);
    EXPECT_EQ(sent.written, 4u);
    EXPECT_EQ(modem.service(), "ATZ\r");

    std::string reply;
    char buffer[64];
    for (long n; (n = port.read(buffer, sizeof buffer, 50ms)) > 0;)
        reply.append(buffer, std::size_t(n));
    EXPECT_EQ(reply, "ATZ\r\r\nOK\r\n");
    EXPECT_EQ(port.read(buffer, sizeof buffer, 10ms), 0);  // nothing more: time-out, not an error
}

TEST(SerialPort, IsHeldExclusivelyUntilClosed) {
    FakeModem modem;
    PortMapping mapping("COM1", modem.devicePath());
    serial::SerialPort first;
    serial::SerialPort second;
    ASSERT_TRUE(first.open("COM1", serial::Access::WriteOnly));
    EXPECT_FALSE(second.open("COM1", serial::Access::WriteOnly));
    EXPECT_FALSE(second.isOpen());
    first.close();
    EXPECT_TRUE(second.open("COM1", serial::Access::WriteOnly)) << second.errorText();
}

TEST(SerialPort, RefusesWhatIsNotAnExistingTerminal) {
    const auto dir = std::filesystem::temp_directory_path() / ("serial_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "plain") << "not a port";
    const std::vector<std::filesystem::path> paths = {dir / "missing", dir / "plain"};
    for (const auto& path : paths) {
        serial::SerialPort port;
        EXPECT_FALSE(port.openDevice(path.string(), serial::Access::WriteOnly)) << path;
        EXPECT_FALSE(port.errorText().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));  // never created
    serial::SerialPort unknown;
    EXPECT_FALSE(unknown.open("COM9", serial::Access::WriteOnly));
    std::filesystem::remove_all(dir);
}

TEST(SerialPort, WriteOnAHeldLineTimesOutAsAFailureAndCloseDoesNotWait) {
    FakeModem modem;
    PortMapping mapping("COM1", modem.devicePath());
    serial::SerialPort port;
    ASSERT_TRUE(port.open("COM1", serial::Access::WriteOnly));
    modem.holdLine();
    const auto start = std::chrono::steady_clock::now();
    const auto result = port.write("ATDT123\r\n", 40ms);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.written, 0u);
    EXPECT_EQ(result.error, 0);  // a time-out, not a device error
    port.close(40ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    modem.releaseLine();
    EXPECT_EQ(modem.service(), "");
}

TEST(FdIo, PartialWriteIsNotComplete) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    const int capacity = ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    const std::string data(std::size_t(capacity) + 100, 'x');
    const auto result = serial::writeAll(fds[1], data.data(), data.size(), 20ms);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.written, std::size_t(capacity));

    // With the reader gone the write fails at once with the device's error.
    std::signal(SIGPIPE, SIG_IGN);
    ::close(fds[0]);
    const auto broken = serial::writeAll(fds[1], "x", 1, 20ms);
    EXPECT_FALSE(broken.complete);
    EXPECT_NE(broken.error, 0);
    ::close(fds[1]);
}

}  // namespace
