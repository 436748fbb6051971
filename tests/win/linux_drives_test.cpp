#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win/linux_drives.h"
#include "tests/win/sys_tree.h"

namespace {

using win::DriveType;

// A machine laid out in a directory tree: root on sda1, a USB stick mounted on a real directory of the
// tree, an empty optical drive, a diskette drive without device node, a network share.
class FixtureMachine : public ::testing::Test {
protected:
    void SetUp() override {
        tree.disk("sda", 8, 0);
        tree.partition("sda", "sda1", 8, 1);
        tree.disk("sdc", 8, 32, true);
        tree.partition("sdc", "sdc1", 8, 33);
        tree.disk("sr0", 11, 0, true);
        tree.disk("fd0", 2, 0, true);
        tree.dir("stick");
        tree.dir("dev");
        tree.file("proc/mountinfo",
                  "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                  "31 28 8:33 / " +
                      tree.path("stick") +
                      " rw - vfat /dev/sdc1 rw\n"
                      "33 28 0:50 / /mnt/share rw - nfs4 server:/export rw\n");
    }

    win::SystemPaths paths() const {
        return {tree.path("proc/mountinfo"), tree.path("sys"), tree.path("dev")};
    }

    SysTree tree;
};

TEST_F(FixtureMachine, RootNamesTypesAndSpace) {
    win::LinuxDrives drives(paths(), std::string());  // an empty pin leaves the machine's own map
    std::vector<std::string> roots;
    std::uint32_t error = 0;
    ASSERT_TRUE(drives.rootNames(roots, error));
    EXPECT_EQ(roots, (std::vector<std::string>{"A:\\", "C:\\", "D:\\", "E:\\", "F:\\"}));

    EXPECT_EQ(drives.driveType("A:\\"), DriveType::Removable);
    EXPECT_EQ(drives.driveType("C:\\"), DriveType::Fixed);
    EXPECT_EQ(drives.driveType("D:\\"), DriveType::Removable);
    EXPECT_EQ(drives.driveType("E:\\"), DriveType::CdRom);
    EXPECT_EQ(drives.driveType("F:\\"), DriveType::Remote);
    for (const char* notARoot : {"G:\\", "C:", "c:\\", "C:/", "", "CC:\\"}) {
        EXPECT_EQ(drives.driveType(notARoot), DriveType::NoRootDir) << notARoot;
    }

    win::DriveSpace space;
    ASSERT_TRUE(drives.space("D:\\", space, error));  // statvfs of the tree's own directory
    EXPECT_GT(space.totalBytes, 0u);
    EXPECT_LE(space.freeBytes, space.totalBytes);
    EXPECT_FALSE(drives.space("E:\\", space, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOMEDIUM)) << "an optical drive without a disc";
    EXPECT_FALSE(drives.space("G:\\", space, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));
}

TEST_F(FixtureMachine, MediaTypesByDrive) {
    win::LinuxDrives drives(paths(), std::string());
    struct Case {
        const char* root;
        bool opens;
        std::uint32_t openError;
        std::vector<std::uint32_t> media;
    };
    const std::vector<Case> cases = {
        {"C:\\", true, 0, {win::media::FixedMedia}},
        {"D:\\", true, 0, {win::media::RemovableMedia}},
        {"E:\\", true, 0, {win::media::RemovableMedia}},
        {"A:\\", false, ENOENT, {}},   // the diskette drive is opened, and the tree has no device node
        {"F:\\", false, ENOTBLK, {}},  // a network share has no device
        {"G:\\", false, ENOENT, {}},
    };
    for (const auto& c : cases) {
        std::uint32_t error = 0;
        const auto device = drives.openDevice(c.root, error);
        ASSERT_EQ(device != nullptr, c.opens) << c.root;
        if (!device) {
            EXPECT_EQ(error, c.openError) << c.root;
            continue;
        }
        std::vector<std::uint32_t> types;
        ASSERT_TRUE(device->mediaTypes(types, error));
        EXPECT_EQ(types, c.media) << c.root;
    }
}

TEST_F(FixtureMachine, PinnedMapAndUnreadableMountTable) {
    win::LinuxDrives pinned(paths(), "C=/,M=" + tree.path("stick"));
    std::vector<std::string> roots;
    std::uint32_t error = 0;
    ASSERT_TRUE(pinned.rootNames(roots, error));
    EXPECT_EQ(roots, (std::vector<std::string>{"C:\\", "M:\\"}));
    EXPECT_EQ(pinned.driveType("M:\\"), DriveType::Removable);

    win::SystemPaths broken = paths();
    broken.mountInfo = tree.path("proc/none");
    win::LinuxDrives unreadable(broken, std::string());
    EXPECT_FALSE(unreadable.rootNames(roots, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENOENT));

    win::LinuxDrives pinnedWithoutTable(broken, "C=/");
    ASSERT_TRUE(pinnedWithoutTable.rootNames(roots, error));
    EXPECT_EQ(roots, std::vector<std::string>{"C:\\"});
    EXPECT_EQ(pinnedWithoutTable.driveType("C:\\"), DriveType::Fixed);
}

TEST(DisketteMedia, KernelDriveTypesGiveTheirFormatsBestFirst) {
    EXPECT_EQ(win::disketteMediaTypes("H1440"), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(win::disketteMediaTypes("E2880"), (std::vector<std::uint32_t>{3, 2, 5}));
    EXPECT_EQ(win::disketteMediaTypes("D720"), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(win::disketteMediaTypes("h1200"), (std::vector<std::uint32_t>{1, 6}));
    EXPECT_EQ(win::disketteMediaTypes("d360"), (std::vector<std::uint32_t>{6, 7, 9}));
    EXPECT_TRUE(win::disketteMediaTypes("(null)").empty());
}

}  // namespace
