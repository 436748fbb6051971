#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/win/drive_map.h"
#include "tests/win/sys_tree.h"

namespace {

using win::DriveType;

// A workstation with two disks, a USB stick, an optical drive with a disc and one without, a
// diskette drive, an ISO image, a RAM disk, two network shares, and the mounts that are no drives.
class Workstation : public ::testing::Test {
protected:
    void SetUp() override {
        tree.disk("sda", 8, 0);
        tree.partition("sda", "sda1", 8, 1);
        tree.partition("sda", "sda2", 8, 2);
        tree.disk("sdb", 8, 16);
        tree.partition("sdb", "sdb1", 8, 17);
        tree.disk("sdc", 8, 32, true);
        tree.partition("sdc", "sdc1", 8, 33);
        tree.disk("sr0", 11, 0, true);
        tree.disk("sr1", 11, 1, true);
        tree.disk("fd0", 2, 0, true);
        tree.disk("loop0", 7, 0);
    }

    std::vector<std::string> mountLines() const {
        return {
            "22 28 0:21 / /proc rw - proc proc rw",
            "28 1 8:1 / / rw - ext4 /dev/sda1 rw",
            "30 28 8:17 / /home rw - ext4 /dev/sdb1 rw",
            "31 28 8:33 / /media/usb rw - vfat /dev/sdc1 rw",
            "32 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro",
            "33 28 0:50 / /mnt/share rw - nfs4 server:/export rw",
            "34 28 0:51 / /tmp rw - tmpfs tmpfs rw",
            "35 28 0:52 / /run rw - tmpfs tmpfs rw",
            "36 28 8:1 /var/lib/x /srv/bind rw - ext4 /dev/sda1 rw",
            "37 28 8:17 / /mnt/home-again rw - ext4 /dev/sdb1 rw",
            "38 28 8:2 / /boot rw - ext4 /dev/sda2 rw",
            "39 28 7:0 / /mnt/iso ro - iso9660 /dev/loop0 ro",
            "40 28 0:53 / /mnt/smb rw - cifs //srv/share rw",
            "41 28 0:54 / /mnt/fuse rw - fuse.gvfsd-fuse gvfsd-fuse rw",
            "42 28 0:24 / /dev/shm rw - tmpfs tmpfs rw",
        };
    }

    static std::string join(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        return text;
    }

    SysTree tree;
};

struct Expected {
    char letter;
    std::string path;
    DriveType type;
    std::string device;
};

void expectMap(const std::vector<win::MappedDrive>& drives, const std::vector<Expected>& expected) {
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, expected[i].letter) << i;
        EXPECT_EQ(drives[i].path, expected[i].path) << drives[i].letter;
        EXPECT_EQ(drives[i].type, expected[i].type) << drives[i].letter;
        EXPECT_EQ(drives[i].device, expected[i].device) << drives[i].letter;
    }
}

TEST_F(Workstation, LettersFollowRootLocalOpticalThenNetwork) {
    const win::SysBlock sys(tree.path("sys"));
    expectMap(win::mapMachineDrives(win::parseMountInfo(join(mountLines())), sys),
              {
                  {'A', "", DriveType::Removable, "fd0"},
                  {'C', "/", DriveType::Fixed, "sda1"},
                  {'D', "/home", DriveType::Fixed, "sdb1"},
                  {'E', "/media/usb", DriveType::Removable, "sdc1"},
                  {'F', "/mnt/iso", DriveType::CdRom, "loop0"},
                  {'G', "/tmp", DriveType::RamDisk, ""},
                  {'H', "/media/cdrom", DriveType::CdRom, "sr0"},
                  {'I', "", DriveType::CdRom, "sr1"},
                  {'J', "/mnt/share", DriveType::Remote, ""},
                  {'K', "/mnt/smb", DriveType::Remote, ""},
              });
}

TEST_F(Workstation, MapDoesNotDependOnMountOrder) {
    const win::SysBlock sys(tree.path("sys"));
    const auto reference = win::mapMachineDrives(win::parseMountInfo(join(mountLines())), sys);
    auto lines = mountLines();
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(lines.begin(), lines.end(), random);
        const auto drives = win::mapMachineDrives(win::parseMountInfo(join(lines)), sys);
        ASSERT_EQ(drives.size(), reference.size());
        for (std::size_t i = 0; i < drives.size(); ++i) {
            EXPECT_EQ(drives[i].letter, reference[i].letter);
            EXPECT_EQ(drives[i].path, reference[i].path);
        }
    }
}

TEST_F(Workstation, LettersStopAtZ) {
    auto lines = mountLines();
    for (int i = 0; i < 30; ++i) {
        lines.push_back(std::to_string(100 + i) + " 28 0:" + std::to_string(200 + i) + " / /mnt/ram" +
                        std::to_string(10 + i) + " rw - tmpfs tmpfs rw");
    }
    const auto drives =
        win::mapMachineDrives(win::parseMountInfo(join(lines)), win::SysBlock(tree.path("sys")));
    EXPECT_EQ(drives.back().letter, 'Z');
    EXPECT_EQ(drives.size(), 25u);  // A, then C to Z
}

TEST(DriveMap, ContainerRootIsFixedDriveCAndBindMountsAreNoDrives) {
    SysTree tree;
    tree.dir("sys/block");
    const auto drives = win::mapMachineDrives(
        win::parseMountInfo(
            "500 400 0:40 / / rw - overlay overlay rw,lowerdir=/a\n"
            "501 500 254:1 /var/lib/docker/containers/x/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
            "502 500 0:41 / /dev/shm rw - tmpfs shm rw\n"
            "503 500 0:42 / /proc rw - proc proc rw\n"),
        win::SysBlock(tree.path("sys")));
    expectMap(drives, {{'C', "/", DriveType::Fixed, ""}});
}

TEST(DriveMap, RootIsDriveCEvenWithoutAMountTable) {
    SysTree tree;
    expectMap(win::mapMachineDrives({}, win::SysBlock(tree.path("sys"))), {{'C', "/", DriveType::Fixed, ""}});
}

TEST(PinnedDrives, ParsesLettersAndPathsAndLeavesOutMalformedEntries) {
    struct Case {
        std::string text;
        std::vector<std::pair<char, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"C=/,D=/media/cdrom", {{'C', "/"}, {'D', "/media/cdrom"}}},
        {" e=/mnt/e , c=/ ", {{'C', "/"}, {'E', "/mnt/e"}}},
        {"C=/,C=/other", {{'C', "/"}}},
        {"C=relative,1=/x,CD=/x,=/x,D=,E/x,F=/f", {{'F', "/f"}}},
        {"", {}},
        {",,,", {}},
        {"Z=/with space/dir", {{'Z', "/with space/dir"}}},
    };
    for (const auto& c : cases) {
        const auto pins = win::parsePinnedDrives(c.text);
        std::vector<std::pair<char, std::string>> got;
        for (const auto& pin : pins) {
            got.emplace_back(pin.letter, pin.path);
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_F(Workstation, PinnedPathsTakeTheirTypeFromTheMountThatHoldsThem) {
    tree.dir("media/usb-copy");
    const std::string missing = tree.path("not-there");
    // The tree's own directories sit on the real root, which the fixture's mount table calls sda1.
    const auto pins = win::parsePinnedDrives("C=/,D=" + tree.path("media") + ",E=" + missing);
    const auto drives =
        win::mapPinnedDrives(pins, win::parseMountInfo(join(mountLines())), win::SysBlock(tree.path("sys")));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].type, DriveType::Fixed);
    EXPECT_EQ(drives[0].device, "sda1");
    EXPECT_EQ(drives[2].type, DriveType::NoRootDir);
    EXPECT_EQ(drives[2].path, missing);
}

TEST_F(Workstation, PinnedPathOnANetworkMountIsRemote) {
    // A mount table that puts a network share over the fixture's own directory.
    auto lines = mountLines();
    lines.push_back("90 28 0:90 / " + std::filesystem::canonical(tree.path()).string() +
                    " rw - nfs srv:/x rw");
    tree.dir("inside");
    const auto drives =
        win::mapPinnedDrives(win::parsePinnedDrives("N=" + tree.path("inside")),
                             win::parseMountInfo(join(lines)), win::SysBlock(tree.path("sys")));
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].type, DriveType::Remote);
}

}  // namespace
