#pragma once
// What this machine is, read from /proc and /sys, and the registry view the audit side reads it through
// when no registry file is named: the same facts laid out under the keys of both workstation systems.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/registry.h"

namespace win {

struct MachineFacts {
    struct Processor {
        std::string vendor;
        std::string name;
        int family = -1;  // -1 where the processor does not report one
        int model = -1;
        int stepping = -1;
        unsigned mhz = 0;
    };
    struct Card {
        std::string name;  // interface name, which stands for the driver service name
        std::string description;
        std::vector<std::string> ipv4;
    };
    struct Disk {
        std::string name;
        std::string model;
        bool optical = false;
    };

    std::vector<Processor> processors;
    std::string biosVendor;
    std::string biosVersion;
    std::string biosDate;
    std::string osRelease;
    std::string userName;
    bool pciBus = false;
    std::vector<Card> cards;                 // physical ones first
    std::vector<std::string> serialPorts;    // ttyS0, ttyS1, ... with a real UART
    std::vector<std::string> parallelPorts;  // parport0, ...
    std::vector<Disk> disks;                 // fixed disks first, then optical drives
    std::string displayDriver;
    std::string displayId;  // "VEN_8086&DEV_3E92" where the bus tells it
    std::string keyboard;
    std::string mouse;
};

struct FactPaths {
    std::string procRoot = "/proc";
    std::string sysRoot = "/sys";
};

using AddressLookup = std::function<std::vector<std::string>(const std::string& interfaceName)>;

std::vector<std::string> systemIpv4Addresses(const std::string& interfaceName);
std::string currentUserName();

MachineFacts readMachineFacts(const FactPaths& paths = {}, const AddressLookup& ipv4 = systemIpv4Addresses);

void layOutMachineRegistry(const MachineFacts& facts, Registry& registry);

// The registry file that VK_REGISTRY names, else this machine's view. Null, with a sentence in error
// that names the file and what is wrong with it, when the file cannot be read (missing, a directory,
// a FIFO or a device), goes beyond the bounds of readRegedit4File, is not REGEDIT4 text (empty,
// binary, cut short) or holds no key of HKEY_LOCAL_MACHINE.
std::unique_ptr<Registry> loadRegistry(std::string& error);

}  // namespace win
