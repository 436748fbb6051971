#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/win/machine_facts.h"
#include "tests/win/sys_tree.h"

namespace {

// A workstation laid out as /proc and /sys: two processors, a BIOS, one network card on a bus and a
// bridge, two real serial ports of three, a parallel port, a disk, an optical drive, a loop device,
// a graphics card, a keyboard and a mouse.
class FactTree : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string cpu =
            "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
            "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nstepping\t: 7\ncpu MHz\t\t: "
            "2100.000\n\n";
        tree.file("proc/cpuinfo", cpu + cpu);
        tree.file("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        tree.file("sys/class/dmi/id/bios_vendor", "American Megatrends Inc.\n");
        tree.file("sys/class/dmi/id/bios_version", "1.4.2\n");
        tree.file("sys/class/dmi/id/bios_date", "05/17/2019\n");
        tree.file("sys/bus/pci/devices/0000:00:00.0/vendor", "0x8086\n");

        card("eth0", 1, 2, "00:a0:24:1b:2c:3d", true);
        tree.dir("sys/drivers/e1000e");
        tree.link("sys/class/net/eth0/device/driver", "../../../../drivers/e1000e");
        card("docker0", 1, 5, "02:42:ac:11:00:01", false);
        card("lo", 772, 1, "00:00:00:00:00:00", false);

        tree.file("sys/class/tty/ttyS0/type", "4\n");
        tree.file("sys/class/tty/ttyS1/type", "0\n");
        tree.file("sys/class/tty/ttyS10/type", "4\n");
        tree.file("sys/class/tty/tty1/type", "4\n");
        tree.dir("sys/bus/parport/devices/parport0");

        tree.file("sys/block/sda/device/vendor", "ATA     \n");
        tree.file("sys/block/sda/device/model", "Samsung SSD 860 \n");
        tree.file("sys/block/sr0/device/vendor", "HL-DT-ST\n");
        tree.file("sys/block/sr0/device/model", "DVDRAM GH24NSD1\n");
        tree.file("sys/block/sr0/device/type", "5\n");
        tree.dir("sys/block/loop0");

        tree.dir("sys/drivers/i915");
        tree.file("sys/class/drm/card0/device/vendor", "0x8086\n");
        tree.file("sys/class/drm/card0/device/device", "0x3e92\n");
        tree.link("sys/class/drm/card0/device/driver", "../../../../../drivers/i915");
        tree.dir("sys/class/drm/card0-HDMI-A-1");

        tree.file(
            "proc/bus/input/devices",
            "I: Bus=0019\nN: Name=\"Power Button\"\nH: Handlers=kbd event0\n\n"
            "I: Bus=0011\nN: Name=\"AT Translated Set 2 keyboard\"\nH: Handlers=sysrq kbd event1 leds\n\n"
            "I: Bus=0011\nN: Name=\"ImPS/2 Logitech Wheel Mouse\"\nH: Handlers=mouse0 event2\n");
    }

    void card(const std::string& name, int type, int index, const std::string& address, bool physical) {
        const std::string dir = "sys/class/net/" + name + "/";
        tree.file(dir + "type", std::to_string(type) + "\n");
        tree.file(dir + "ifindex", std::to_string(index) + "\n");
        tree.file(dir + "address", address + "\n");
        if (physical) {
            tree.dir(dir + "device");
        }
    }

    win::MachineFacts facts() const {
        return win::readMachineFacts({tree.path("proc"), tree.path("sys")}, [](const std::string& name) {
            return name == "eth0" ? std::vector<std::string>{"10.0.0.5", "10.0.0.6"}
                                  : std::vector<std::string>{};
        });
    }

    SysTree tree;
};

TEST_F(FactTree, ReadsTheMachineFromProcAndSys) {
    const auto f = facts();
    ASSERT_EQ(f.processors.size(), 2u);
    EXPECT_EQ(f.processors[0].vendor, "GenuineIntel");
    EXPECT_EQ(f.processors[0].family, 6);
    EXPECT_EQ(f.processors[0].model, 85);
    EXPECT_EQ(f.processors[0].stepping, 7);
    EXPECT_EQ(f.processors[0].mhz, 2100u);
    EXPECT_EQ(f.biosVendor, "American Megatrends Inc.");
    EXPECT_EQ(f.biosDate, "05/17/2019");
    EXPECT_EQ(f.osRelease, "6.1.0-18-amd64");
    EXPECT_TRUE(f.pciBus);
    ASSERT_EQ(f.cards.size(), 2u);
    EXPECT_EQ(f.cards[0].name, "eth0");
    EXPECT_EQ(f.cards[0].description, "e1000e");
    EXPECT_EQ(f.cards[0].ipv4, (std::vector<std::string>{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(f.cards[1].name, "docker0") << "virtual cards follow the physical ones";
    EXPECT_EQ(f.serialPorts, (std::vector<std::string>{"ttyS0", "ttyS10"}));
    EXPECT_EQ(f.parallelPorts, std::vector<std::string>{"parport0"});
    ASSERT_EQ(f.disks.size(), 2u);
    EXPECT_EQ(f.disks[0].model, "Samsung SSD 860");
    EXPECT_FALSE(f.disks[0].optical);
    EXPECT_EQ(f.disks[1].model, "HL-DT-ST DVDRAM GH24NSD1");
    EXPECT_TRUE(f.disks[1].optical);
    EXPECT_EQ(f.displayDriver, "i915");
    EXPECT_EQ(f.displayId, "VEN_8086&DEV_3E92");
    EXPECT_EQ(f.keyboard, "AT Translated Set 2 keyboard");
    EXPECT_EQ(f.mouse, "ImPS/2 Logitech Wheel Mouse");
}

TEST_F(FactTree, ViewLaysTheFactsOutUnderTheKeysOfBothSystems) {
    auto f = facts();
    f.userName = "jdoe";
    win::Registry registry;
    win::layOutMachineRegistry(f, registry);

    struct Case {
        const char* key;
        const char* value;
        std::string expected;
    };
    const std::vector<Case> strings = {
        {"Enum\\Root\\*PNP0C01\\0000\\", "BiosDate", "05/17/2019"},
        {"Enum\\Root\\*PNP0C01\\0000\\", "BiosName", "American Megatrends Inc."},
        {"Enum\\Root\\*PNP0C01\\0000\\", "CPU", "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz"},
        {"Enum\\Root\\*PNP0C01\\0000\\", "BusType", "PCI"},
        {"Network\\Logon", "username", "jdoe"},
        {"Enum\\Root\\Net\\0000", "DeviceDesc", "e1000e"},
        {"System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000", "DriverDesc", "TCP/IP"},
        {"System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000", "IPAddress", "10.0.0.5"},
        {"Enum\\SCSI\\Samsung_SSD_860\\0000", "Class", "DiskDrive"},
        {"Enum\\Bios\\*PNP0F13\\00", "DeviceDesc", "ImPS/2 Logitech Wheel Mouse"},
        {"Enum\\Bios\\*PNP0303\\00", "Class", "Keyboard"},
        {"Enum\\PCI\\VEN_8086&DEV_3E92\\0000", "Class", "DISPLAY"},
        {"Enum\\BIOS\\*PNP0400\\00", "Portname", "LPT1"},
        {"hardware\\devicemap\\serialcomm", "COM2", "COM2"},
        {"HARDWARE\\Description\\System\\", "SystemBiosDate", "05/17/2019"},
        {"HARDWARE\\Description\\System\\CentralProcessor\\1", "Identifier",
         "x86 Family 6 Model 85 Stepping 7"},
        {"HARDWARE\\Description\\System\\MultifunctionAdapter\\0", "Identifier", "PCI"},
        {"HARDWARE\\Description\\System\\MultifunctionAdapter\\0\\KeyboardController\\0\\KeyboardPeripheral\\"
         "0\\",
         "Identifier", "AT Translated Set 2 keyboard"},
        {"HARDWARE\\Description\\System\\MultifunctionAdapter\\0\\PointerController\\0\\PointerPeripheral\\0"
         "\\",
         "Identifier", "ImPS/2 Logitech Wheel Mouse"},
        {"HARDWARE\\Description\\System\\MultifunctionAdapter\\0\\SerialController\\1", "Identifier", "COM2"},
        {"HARDWARE\\Description\\System\\MultifunctionAdapter\\0\\ParallelController\\0", "Identifier",
         "PARALLEL1"},
        {"HARDWARE\\DeviceMap\\Scsi\\Scsi Port 0\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 0", "Identifier",
         "Samsung SSD 860"},
        {"HARDWARE\\DeviceMap\\Video\\", "\\Device\\Video0",
         "\\REGISTRY\\Machine\\System\\ControlSet001\\Services\\i915\\Device0"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\", "CurrentVersion", "6.1"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", "DefaultUserName", "jdoe"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\", "Description", "e1000e"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1\\", "ServiceName", "eth0"},
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\2\\", "ServiceName", "docker0"},
    };
    for (const auto& c : strings) {
        std::string text;
        EXPECT_TRUE(registry.readString(c.key, c.value, text)) << c.key << " " << c.value;
        EXPECT_EQ(text, c.expected) << c.key << " " << c.value;
    }
    std::string text;
    ASSERT_TRUE(registry.readMultiStringItem("HARDWARE\\Description\\System", "SystemBiosVersion", 0, text));
    EXPECT_EQ(text, "American Megatrends Inc. 1.4.2");
    ASSERT_TRUE(registry.readMultiStringItem("SYSTEM\\CurrentControlSet\\Services\\eth0\\Parameters\\Tcpip",
                                             "IPAddress", 1, text));
    EXPECT_EQ(text, "10.0.0.6");
    EXPECT_FALSE(registry.openKey("SYSTEM\\CurrentControlSet\\Services\\docker0\\Parameters\\Tcpip"))
        << "a card without an address has no TCP/IP parameters";
    EXPECT_FALSE(registry.readString("hardware\\devicemap\\serialcomm", "COM3", text));
}

TEST(MachineRegistry, ViewOfAnEmptyMachineHoldsOnlyTheFixedParts) {
    win::Registry registry;
    win::layOutMachineRegistry(win::MachineFacts{}, registry);
    std::string text;
    EXPECT_TRUE(registry.readString("Enum\\Root\\*PNP0C01\\0000", "BusType", text));
    EXPECT_EQ(text, "ISA");
    EXPECT_FALSE(registry.readString("Enum\\Root\\*PNP0C01\\0000", "CPU", text));
    EXPECT_FALSE(registry.openKey("HARDWARE\\Description\\System\\CentralProcessor\\0"));
    EXPECT_FALSE(registry.openKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\1"));
}

class RegistrySource : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("VK_REGISTRY"); }
    SysTree tree;
};

TEST_F(RegistrySource, NamedFileIsTheRegistry) {
    tree.file("nt.reg",
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
              "\"CurrentVersion\"=\"4.0\"\n");
    setenv("VK_REGISTRY", tree.path("nt.reg").c_str(), 1);
    std::string error;
    const auto registry = win::loadRegistry(error);
    EXPECT_EQ(error, "");
    std::string text;
    ASSERT_TRUE(
        registry->readString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", text));
    EXPECT_EQ(text, "4.0");
    EXPECT_FALSE(registry->openKey("HARDWARE\\Description\\System")) << "nothing of this machine is mixed in";
}

TEST_F(RegistrySource, AFileThatCannotServeIsRefusedWithWhatIsWrong) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: the test makes nothing of that name
        std::string why;
    };
    tree.dir("folder.reg");
    const std::vector<Case> cases{
        {"missing.reg", std::nullopt, "No such file or directory"},
        {"folder.reg", std::nullopt, "it is a directory"},
        {"empty.reg", "", "the file is empty"},
        {"binary.reg", std::string("MZ\x90\0\x03\0\0\0", 8), "binary data"},
        {"cut.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n\"a\"=hex:01,02,\\\n", "ends inside a value"},
        {"header.reg", "REGEDIT4\n", "holds no key of HKEY_LOCAL_MACHINE"},
        {"bad.reg", "REGEDIT4\n[HKLM\\X]\n\"a\"=wrong\n", "line 3: value data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            tree.file(c.name, *c.content);
        }
        setenv("VK_REGISTRY", tree.path(c.name).c_str(), 1);
        std::string error;
        EXPECT_FALSE(win::loadRegistry(error));
        EXPECT_EQ(error.rfind("The registry file '" + tree.path(c.name) + "' cannot be used: ", 0), 0u)
            << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST_F(RegistrySource, WithoutAFileThisMachineIsShown) {
    unsetenv("VK_REGISTRY");
    std::string error;
    const auto registry = win::loadRegistry(error);
    EXPECT_EQ(error, "");
    std::string text;
    EXPECT_TRUE(
        registry->readString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", text));
    std::cout << "kernel " << text << "\n";
    EXPECT_TRUE(registry->readString("Enum\\Root\\*PNP0C01\\0000", "BusType", text));
    if (registry->readString("HARDWARE\\Description\\System\\CentralProcessor\\0", "Identifier", text)) {
        std::cout << "processor " << text << "\n";
    }
    for (std::size_t i = 0;
         registry->enumSubkey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards", i, text);
         ++i) {
        std::string service;
        registry->readString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\" + text,
                             "ServiceName", service);
        std::cout << "card " << text << " " << service << "\n";
    }
}

}  // namespace
