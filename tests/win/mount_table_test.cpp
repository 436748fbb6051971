#include <gtest/gtest.h>

#include "platform/win/mount_table.h"

namespace {

TEST(MountTable, ReadsFieldsAroundOptionalFieldsAndDecodesEscapes) {
    const auto mounts = win::parseMountInfo(
        "28 1 254:0 / / rw,relatime shared:1 master:2 - ext4 /dev/vda rw\n"
        "41 28 8:17 /sub /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "42 28 x:y / /bad rw - ext4 /dev/x rw\n"
        "43 28 0:50 / /mnt/share rw - nfs4 server:/export rw,vers=4.2\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].major, 254u);
    EXPECT_EQ(mounts[0].minor, 0u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[1].root, "/sub");
    EXPECT_EQ(mounts[1].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].minor, 17u);
    EXPECT_EQ(mounts[2].fsType, "nfs4");
    EXPECT_EQ(mounts[2].source, "server:/export");
}

TEST(MountTable, TruncatedLinesAreSkipped) {
    EXPECT_TRUE(win::parseMountInfo("1 2 8:1 / /x rw\n1 2 8:1 / /x rw -\n1 2 8:1 / /x rw - ext4\n").empty());
    const auto trailingBackslash = win::parseMountInfo("1 2 8:1 / /x\\04 rw - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(trailingBackslash.size(), 1u);
    EXPECT_EQ(trailingBackslash[0].mountPoint, "/x\\04");
}

}  // namespace
