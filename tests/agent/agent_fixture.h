#pragma once
// A temporary agent directory (the schedule, the capture list, the hardware template, the data
// subdirectory and the two libraries the agent loads) with a fake clock, a message sink that keeps
// what it is given, drives that stand for temporary directories, and a fake machine behind the test
// build of the probe library.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_setup.h"
#include "platform/win/registry.h"
#include "platform/xbase/table.h"
#include "tests/devprobe/fakes.h"

namespace agent_test {

class FakeClock : public agent::Clock {
public:
    // A Monday afternoon long before any file of a test run was written, so that the once-a-day rule
    // only holds where a test dates a file.
    agent::LocalTime time{2001, 2, 5, 17, 5, 9, 1};
    agent::LocalTime now() override { return time; }
};

class KeptMessages : public agent::MessageSink {
public:
    std::vector<agent::Message> shown;
    void show(const agent::Message& message) override { shown.push_back(message); }
};

using Values = std::vector<std::pair<std::string, std::string>>;

class AgentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the agent of that variant with the command line and environment entries.
    int run(agent::Variant variant, const std::string& commandLine,
            std::vector<std::string> environment = {});
    // What run() gives the agent: this directory, the fakes, the kept messages and progress.
    agent::AgentSetup setupFor(agent::Variant variant, const std::string& commandLine,
                               std::vector<std::string> environment = {});

    // The schedule's first record (replacing the one that schedules nothing).
    void schedule(const Values& values);
    void captureList(const Values& values);
    // A file of a drive: drive letter's directory / relative path, with its content.
    std::filesystem::path driveFile(char letter, const std::string& relative,
                                    const std::string& content = "");
    std::filesystem::path driveDirectory(char letter) const {
        return root_ / "drives" / std::string(1, letter);
    }

    std::filesystem::path agentDirectory() const { return root_ / "agent"; }
    std::filesystem::path dataDirectory() const { return agentDirectory() / "data"; }
    // Names of the files in the data directory.
    std::vector<std::string> dataFiles() const;
    std::string readFile(const std::filesystem::path& path) const;
    // The hardware table's one record, opened read-only.
    std::unique_ptr<xbase::Table> hardwareTable(const std::string& fileName) const;

    // Puts the real probe library in place of the test build.
    void useShippedDevprobe();
    void removeDevprobe();

    FakeClock clock;
    KeptMessages messages;
    FakeDrives drives;
    FakeNetBios netbios;
    FakeCards cards;
    FakePriority priority;
    WatchingTicks ticks{priority};
    std::map<char, std::filesystem::path> driveMap;
    agent::RegistryLoader registry;  // empty: an empty registry
    agent::MemoryStatus memory;      // empty: 8 GB
    bool machineServices = false;    // the agent's own registry (VK_REGISTRY or this machine) and memory
    std::vector<std::string> progress;

private:
    std::filesystem::path root_;
    bool fakesInstalled_ = false;
};

// A registry from a REGEDIT4 file of tests/agent/fixtures.
std::unique_ptr<win::Registry> fixtureRegistry(const std::string& name);
std::filesystem::path fixturePath(const std::string& name);

// A fixed drive of the fake machine, with sizes.
FakeDrive fixedDrive(const std::string& root, std::uint64_t total = 0, std::uint64_t free = 0);

}  // namespace agent_test
