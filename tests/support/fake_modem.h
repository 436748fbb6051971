#pragma once
// A Hayes modem on the far side of a pseudo-terminal, for tests of code that talks to a serial
// port. The program under test opens devicePath() as its port (PortMapping puts it into
// vkwin.ini); the test then calls service() to let the modem read what arrived and answer each
// command line the way a modem does (echo, then a result code), or not at all.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

class FakeModem {
public:
    // What the modem answers to a dial command. Other commands are answered OK.
    enum class DialAnswer { Ok, NoDialtone, Busy, NoCarrier, Silent };

    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    const std::string& devicePath() const { return devicePath_; }

    void setDialAnswer(DialAnswer answer) { dialAnswer_ = answer; }
    // A modem that neither echoes nor answers anything (switched off, or not a modem at all).
    void setSilent(bool silent) { silent_ = silent; }

    // Reads what the program sent (until the line has been quiet for `quiet`) and answers every
    // complete command line. Returns the bytes read by this call.
    std::string service(std::chrono::milliseconds quiet = std::chrono::milliseconds(30));

    // Every byte received so far, and every byte the modem sent back.
    const std::string& received() const { return received_; }
    const std::string& answered() const { return answered_; }

    // Holds the line as a modem holding flow control does: the port accepts no more output until
    // releaseLine().
    void holdLine();
    void releaseLine();

private:
    void answerLine(std::string_view line);
    void send(std::string_view text);

    int master_ = -1;
    int slave_ = -1;  // kept open so the terminal lives between the program's opens
    std::string devicePath_;
    std::string received_;
    std::string answered_;
    std::string pendingLine_;
    DialAnswer dialAnswer_ = DialAnswer::Ok;
    bool silent_ = false;
};

// Points a port name at a device in a fresh vkwin.ini of a private Windows directory; the previous
// VKWIN_WINDIR comes back when the mapping ends.
class PortMapping {
public:
    PortMapping(const std::string& portName, const std::string& devicePath);
    ~PortMapping();
    PortMapping(const PortMapping&) = delete;
    PortMapping& operator=(const PortMapping&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::string previous_;
    bool hadPrevious_ = false;
};
