#pragma once
// A modem with a paging terminal behind it, on the far side of a pseudo-terminal, answering in a
// thread of its own while the code under test blocks in its call. In command mode it answers
// Hayes commands (with echo, as a modem set to E1 does); a dial command without ';' connects to
// the paging terminal, which speaks the alphanumeric paging protocol and checks every block it
// receives: framing, length, characters and checksum. Whatever breaks the protocol is recorded in
// violations().

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePagingTerminal {
public:
    struct Page {
        std::string pagerId;
        std::string message;  // the escapes undone
    };
    struct Command {
        std::string line;
        std::chrono::steady_clock::time_point at;
    };

    FakePagingTerminal();
    ~FakePagingTerminal();
    FakePagingTerminal(const FakePagingTerminal&) = delete;
    FakePagingTerminal& operator=(const FakePagingTerminal&) = delete;

    const std::string& devicePath() const { return devicePath_; }

    // Set before the call under test.
    struct Behaviour {
        std::string dialAnswer = "CONNECT 1200";
        int nakBlocks = 0;         // answer the next blocks with NAK
        std::string refusedPager;  // blocks for this pager are answered with RS
        bool refuseLogOn = false;
        bool silentService = false;  // never says "ID="
        bool hangUpAfterLogOff = false;  // drop the carrier after the good-bye
    };
    void setBehaviour(Behaviour behaviour);

    // Read after the call under test.
    std::vector<Page> pages() const;
    std::vector<std::string> blocks() const;  // every block as received, STX to CR
    std::vector<Command> commands() const;    // modem command lines
    std::vector<std::string> violations() const;
    int logOns() const;
    bool loggedOff() const;
    // Whether "+++" came while the modem was in command mode (an escape with no call to leave).
    bool escapeInCommandMode() const;

private:
    void run();
    void onCommandByte(char c);
    void onCommandLine(const std::string& line);
    void onServiceInput();
    void checkBlock(const std::string& block);
    void send(const std::string& text);
    void violation(const std::string& what);

    int master_ = -1;
    int slave_ = -1;
    std::string devicePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};

    Behaviour behaviour() const;

    Behaviour behaviour_;  // under mutex_

    // State of the thread.
    bool connected_ = false;
    bool prompted_ = false;
    std::string line_;
    std::string data_;

    mutable std::mutex mutex_;
    std::vector<Page> pages_;
    std::vector<std::string> blocks_;
    std::vector<Command> commands_;
    std::vector<std::string> violations_;
    int logOns_ = 0;
    bool loggedOff_ = false;
    bool escapeInCommandMode_ = false;
};
