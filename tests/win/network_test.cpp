#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win/linux_network.h"
#include "tests/win/sys_tree.h"

namespace {

TEST(InterfaceNames, OnlyPlainNamesPass) {
    for (const char* good : {"eth0", "enp3s0", "wlp2s0", "a", "br-1234567890ab", "tr0", "x.y", "\\Device"}) {
        EXPECT_TRUE(win::isPlainInterfaceName(good)) << good;
    }
    for (const char* bad :
         {"", ".", "..", "../x", "a/b", "eth0:1", "eth 0", "eth0\t", "eth0\n", "abcdefghijklmnop"}) {
        EXPECT_FALSE(win::isPlainInterfaceName(bad)) << bad;
    }
    EXPECT_FALSE(win::isPlainInterfaceName(std::string("et\0h", 4)));
}

TEST(LinkTypes, MapToMediumCodes) {
    struct Case {
        unsigned linkType;
        bool known;
        std::uint32_t medium;
    };
    for (const Case& c :
         {Case{1, true, 0}, Case{800, true, 1}, Case{774, true, 2}, Case{512, true, 3}, Case{772, true, 17},
          Case{65534, true, 15}, Case{32, true, 14}, Case{280, false, 0}, Case{0, false, 0}}) {
        std::uint32_t medium = 0;
        EXPECT_EQ(win::mediumForLinkType(c.linkType, medium), c.known) << c.linkType;
        if (c.known) {
            EXPECT_EQ(medium, c.medium) << c.linkType;
        }
    }
}

TEST(HardwareAddresses, ParseColonSeparatedPairs) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(win::parseHardwareAddress("00:a0:24:1B:2c:3D", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D}));
    ASSERT_TRUE(win::parseHardwareAddress("", bytes));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(win::parseHardwareAddress("ff", bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{0xFF});
    for (const char* bad : {"0", "00:", "00:1", "0g:00", "00-11-22", "00:11:22:", ":00"}) {
        EXPECT_FALSE(win::parseHardwareAddress(bad, bytes)) << bad;
    }
}

// Interfaces under sys/class/net: physical ones have a device link.
void addInterface(const SysTree& tree, const std::string& name, unsigned type, unsigned index,
                  const std::string& address, bool physical) {
    const std::string dir = "sys/class/net/" + name + "/";
    tree.file(dir + "type", std::to_string(type) + "\n");
    tree.file(dir + "ifindex", std::to_string(index) + "\n");
    tree.file(dir + "address", address + "\n");
    tree.file(dir + "statistics/collisions", "0\n");
    tree.file(dir + "statistics/tx_errors", "3\n");
    if (physical) {
        tree.dir(dir + "device");
    }
}

TEST(NetBiosAdapters, PhysicalEthernetAndTokenRingInterfacesInIndexOrder) {
    SysTree tree;
    addInterface(tree, "lo", 772, 1, "00:00:00:00:00:00", false);
    addInterface(tree, "eth1", 1, 3, "00:11:22:33:44:55", true);
    addInterface(tree, "eth0", 1, 2, "00:a0:24:1b:2c:3d", true);
    addInterface(tree, "tr0", 800, 4, "10:00:5a:00:00:fe", true);
    addInterface(tree, "veth9", 1, 5, "02:42:ac:11:00:02", false);
    addInterface(tree, "can0", 280, 6, "", true);
    addInterface(tree, "odd0", 1, 7, "not an address", true);
    win::LinuxNetBios netbios(tree.path("sys"));

    std::vector<std::uint8_t> lanas;
    ASSERT_EQ(netbios.enumerate(lanas), win::nrc::GoodReturn);
    ASSERT_EQ(lanas, (std::vector<std::uint8_t>{0, 1, 2}));
    struct Expected {
        std::uint8_t type;
        std::array<std::uint8_t, 6> address;
    };
    const std::vector<Expected> expected = {
        {0xFE, {0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D}},
        {0xFE, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {0xFF, {0x10, 0x00, 0x5A, 0x00, 0x00, 0xFE}},
    };
    for (std::uint8_t lana : lanas) {
        EXPECT_EQ(netbios.reset(lana), win::nrc::GoodReturn);
        win::AdapterStatus status;
        ASSERT_EQ(netbios.adapterStatus(lana, status), win::nrc::GoodReturn);
        EXPECT_EQ(status.adapterType, expected[lana].type);
        EXPECT_EQ(status.address, expected[lana].address);
    }
    win::AdapterStatus status;
    EXPECT_EQ(netbios.reset(3), win::nrc::InvalidAdapter);
    EXPECT_EQ(netbios.adapterStatus(3, status), win::nrc::InvalidAdapter);

    win::LinuxNetBios withoutSysfs(tree.path("nowhere"));
    EXPECT_EQ(withoutSysfs.enumerate(lanas), win::nrc::SystemError);
}

TEST(NetworkCards, MediumStatisticsAndAddressFromSysfs) {
    SysTree tree;
    // Names no real interface has, so the ioctls find nothing and the sysfs answers are used.
    addInterface(tree, "vkfake0", 1, 40, "00:a0:24:1b:2c:3d", true);
    addInterface(tree, "vkppp0", 512, 41, "", false);
    addInterface(tree, "vkodd0", 280, 42, "", true);
    tree.dir("sys/class/net/vknostat0");
    tree.file("sys/class/net/vknostat0/type", "1\n");
    win::LinuxNetworkCards cards(tree.path("sys"));
    std::uint32_t error = 0;

    auto card = cards.open("vkfake0", error);
    ASSERT_TRUE(card);
    std::uint32_t medium = 99;
    ASSERT_TRUE(card->mediumInUse(medium, error));
    EXPECT_EQ(medium, win::medium::Ethernet);
    EXPECT_TRUE(card->answersStatistics(medium, error));
    std::vector<std::uint8_t> address;
    ASSERT_TRUE(card->permanentAddress(medium, address, error));
    EXPECT_EQ(address, (std::vector<std::uint8_t>{0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D}));

    card = cards.open("vkppp0", error);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->mediumInUse(medium, error));
    EXPECT_EQ(medium, win::medium::Wan);
    ASSERT_TRUE(card->permanentAddress(medium, address, error));
    EXPECT_TRUE(address.empty()) << "a WAN link without address answers no bytes";

    card = cards.open("vkodd0", error);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->mediumInUse(medium, error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EOPNOTSUPP));

    card = cards.open("vknostat0", error);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->answersStatistics(win::medium::Ethernet, error));
    EXPECT_FALSE(card->permanentAddress(win::medium::Ethernet, address, error));

    EXPECT_FALSE(cards.open("vkmissing0", error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(ENODEV));
    EXPECT_FALSE(cards.open("../../etc", error));
    EXPECT_EQ(error, static_cast<std::uint32_t>(EINVAL));
}

}  // namespace
