#pragma once
// What an agent run is given: which agent, its directory, its command line and environment, and the
// facilities it works through. The programs fill it from the machine; tests put fakes in place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win {
class Registry;
}

namespace agent {

// roamscan collects what a Windows 95 registry tells, nodescan what a Windows NT registry tells.
enum class Variant { Roamscan, Nodescan };

struct LocalTime {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;   // 0-23
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 0 Sunday .. 6 Saturday
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

enum class MessageIcon { Stop, Information };

struct Message {
    std::string text;
    std::string title;
    MessageIcon icon = MessageIcon::Information;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Returns once the user has seen the message (or at once where nobody can be shown it).
    virtual void show(const Message& message) = 0;
};

// The directory a drive letter stands for; nullopt for a letter the machine does not have.
using DriveDirectory = std::function<std::optional<std::filesystem::path>(char letter)>;

// Total physical memory in bytes; false when the system does not tell.
using MemoryStatus = std::function<bool(std::uint64_t& totalBytes)>;

// The registry the hardware collection reads.
using RegistryLoader = std::function<std::unique_ptr<win::Registry>()>;

struct AgentSetup {
    Variant variant = Variant::Nodescan;
    std::filesystem::path agentDirectory;  // holds the agent, its libraries and the data directory's files
    std::string commandLine;               // the text after the program name
    std::vector<std::string> environment;  // "NAME=value" entries in their order
    Clock* clock = nullptr;
    MessageSink* messages = nullptr;
    DriveDirectory driveDirectory;  // empty: the machine's drive map
    MemoryStatus memoryStatus;      // empty: the system's
    RegistryLoader registry;        // empty: VK_REGISTRY's file, else this machine's view
    // Told the listing's "Now searching..." text where the listing yields; false stops the audit with
    // no result (the window was closed). May be empty.
    std::function<bool(const std::string&)> progress;
};

// Exit status of a run: 0 when the agent ended normally (audited, not due, already audited today, raw
// speed shown), 1 when it ended with an error message or its window was closed during the audit.
int runAgent(const AgentSetup& setup);

}  // namespace agent
