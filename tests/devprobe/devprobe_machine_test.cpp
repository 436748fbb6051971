// The shipped library on this machine, with its real providers. Machines differ, so these tests check
// the shape of the answers and print what they found.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>

#include "tests/devprobe/library_binding.h"

namespace {

namespace fs = std::filesystem;

const std::regex errorTextForm(R"([A-Za-z()_ ]+(rc=(0x)?[0-9a-f]+)?[A-Za-z ,=0-9]* *)");

class DevprobeMachine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(dvp.error, ""); }
    const DevprobeLibrary& dvp = shippedLibrary();
};

struct Listed {
    std::string root;
    std::uint32_t type;
};

std::vector<Listed> listDrives(const DevprobeLibrary& dvp, bool print) {
    std::vector<Listed> listed;
    char error[256];
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(dvp.drivesOpen(error, &handle, &count), 0);
    for (std::uint32_t position = 0; position < count; ++position) {
        char name[256];
        std::uint32_t type = 99;
        EXPECT_EQ(dvp.drivesGetType(error, handle, position, name, sizeof(name), &type), 0);
        const std::string text(name, sizeof(name));
        const std::string root = text.substr(0, text.find(' '));
        EXPECT_EQ(text.find_first_not_of(' ', root.size()), std::string::npos) << "blank-filled";
        listed.push_back({root, type});

        std::uint64_t total = 0;
        std::uint64_t free = 0;
        const std::int32_t space = dvp.drivesGetSpace(error, handle, position, &total, &free);
        EXPECT_TRUE(space == 0 || space == 1);
        if (space == 0) {
            EXPECT_LE(free, total);
        } else {
            EXPECT_TRUE(std::regex_match(std::string(error, 256), errorTextForm)) << std::string(error, 256);
        }
        std::uint32_t media = 0;
        const std::int32_t mediaResult = dvp.drivesGetMedia(error, handle, position, 0, &media);
        EXPECT_TRUE(mediaResult == 0 || mediaResult == -1);
        if (mediaResult == 0) {
            EXPECT_TRUE(media >= 1 && media <= 12) << media;
        }
        if (print) {
            std::cout << "drive " << root << " type " << type << " total " << total << " free " << free
                      << " media " << (mediaResult == 0 ? std::to_string(media) : "-") << "\n";
        }
    }
    EXPECT_EQ(dvp.drivesClose(error, handle), 0);
    EXPECT_EQ(dvp.drivesClose(error, handle), 1);
    return listed;
}

TEST_F(DevprobeMachine, ListsThisMachinesDrivesInLetterOrder) {
    unsetenv("VK_DRIVES");
    const auto drives = listDrives(dvp, true);
    ASSERT_FALSE(drives.empty());
    char previous = 0;
    bool sawC = false;
    for (const auto& drive : drives) {
        ASSERT_EQ(drive.root.size(), 3u) << drive.root;
        EXPECT_TRUE(drive.root[0] >= 'A' && drive.root[0] <= 'Z' && drive.root.substr(1) == ":\\")
            << drive.root;
        EXPECT_GT(drive.root[0], previous);
        previous = drive.root[0];
        EXPECT_LE(drive.type, 6u);
        if (drive.root == "C:\\") {
            sawC = true;
            EXPECT_NE(drive.type, 1u) << "the root file system has a root directory";
        }
    }
    EXPECT_TRUE(sawC);
}

TEST_F(DevprobeMachine, PinnedMapReplacesTheMachinesLetters) {
    const fs::path dir = fs::temp_directory_path() / ("devprobe-pin-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string map = "C=/, d=" + dir.string() + ",Q=/no/such/directory/here";
    setenv("VK_DRIVES", map.c_str(), 1);
    const auto drives = listDrives(dvp, false);
    unsetenv("VK_DRIVES");
    fs::remove(dir);
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].root, "C:\\");
    EXPECT_EQ(drives[1].root, "D:\\");
    EXPECT_NE(drives[1].type, 1u);
    EXPECT_EQ(drives[2].root, "Q:\\");
    EXPECT_EQ(drives[2].type, 1u) << "a path that is not there is a drive without root directory";
}

TEST_F(DevprobeMachine, ListsThisMachinesInterfacesAndAdapters) {
    for (const auto& entry : fs::directory_iterator("/sys/class/net")) {
        const std::string name = entry.path().filename().string();
        char error[256];
        unsigned char result[10] = {};
        const std::int32_t rc = dvp.netcardGetInfo(error, name.c_str(), result);
        EXPECT_TRUE(rc == 0 || rc == 1) << name;
        std::uint32_t medium = 0;
        std::memcpy(&medium, result, 4);
        std::cout << "card " << name << " result " << rc << " medium " << medium << "\n";
        if (name == "lo") {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(medium, 17u) << "loopback";
        }
    }
    std::int32_t rc = 0;
    std::uint32_t position = 0;
    for (; position < 300; ++position) {
        char error[256];
        unsigned char result[10] = {};
        rc = dvp.getAdapterStatus(error, position, result);
        if (rc != 0) {
            break;
        }
        std::uint32_t kind = 0;
        std::memcpy(&kind, result, 4);
        EXPECT_LE(kind, 1u);
        std::cout << "adapter " << position << " kind " << kind << "\n";
    }
    EXPECT_EQ(rc, -1) << "the adapter list ends with a position past it";
}

TEST_F(DevprobeMachine, LoopTakesTimeAndLeavesPrioritiesAsTheyWere) {
    errno = 0;
    const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    int policyBefore = 0;
    sched_param paramBefore{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyBefore, &paramBefore), 0);

    std::uint32_t ms = 0;
    ASSERT_EQ(dvp.loopTime(nullptr, &ms), 0);
    EXPECT_GT(ms, 0u);
    std::cout << "loop " << ms << " ms\n";

    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())), niceBefore);
    int policyAfter = 0;
    sched_param paramAfter{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyAfter, &paramAfter), 0);
    EXPECT_EQ(policyAfter, policyBefore);
    EXPECT_EQ(paramAfter.sched_priority, paramBefore.sched_priority);
}

}  // namespace
