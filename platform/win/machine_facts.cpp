#include "platform/win/machine_facts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/block_devices.h"
#include "platform/win/network_cards.h"

namespace win {

namespace fs = std::filesystem;

namespace {

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trim(line);
}

int toInt(const std::string& text, int fallback) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : fallback;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string linkName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// Number at the end of a kernel name ("ttyS12" gives 12), for ordering.
int trailingNumber(const std::string& name) {
    const auto digits = name.find_last_not_of("0123456789");
    return toInt(name.substr(digits == std::string::npos ? 0 : digits + 1), 0);
}

std::vector<std::string> numberedEntries(const fs::path& dir, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return trailingNumber(a) < trailingNumber(b);
    });
    return names;
}

std::vector<MachineFacts::Processor> readProcessors(const std::string& cpuinfo) {
    std::vector<MachineFacts::Processor> processors;
    std::istringstream lines(cpuinfo);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (trim(line).empty() || colon == std::string::npos) {
            open = false;
            continue;
        }
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (!open) {
            processors.emplace_back();
            open = true;
        }
        auto& p = processors.back();
        if (key == "vendor_id") {
            p.vendor = value;
        } else if (key == "model name") {
            p.name = value;
        } else if (key == "cpu family") {
            p.family = toInt(value, -1);
        } else if (key == "model") {
            p.model = toInt(value, -1);
        } else if (key == "stepping") {
            p.stepping = toInt(value, -1);
        } else if (key == "cpu MHz") {
            p.mhz = static_cast<unsigned>(std::max(0, toInt(value.substr(0, value.find('.')), 0)));
        }
    }
    // Blocks without a processor in them (the summary lines of some architectures) are dropped.
    processors.erase(
        std::remove_if(processors.begin(), processors.end(),
                       [](const MachineFacts::Processor& p) { return p.name.empty() && p.family < 0; }),
        processors.end());
    return processors;
}

std::vector<MachineFacts::Card> readCards(const fs::path& netDir, const AddressLookup& ipv4) {
    struct Found {
        bool physical;
        int index;
        MachineFacts::Card card;
    };
    std::vector<Found> found;
    std::error_code error;
    for (fs::directory_iterator it(netDir, error), end; !error && it != end; it.increment(error)) {
        const fs::path dir = it->path();
        const int type = toInt(firstLine(dir / "type"), -1);
        std::vector<std::uint8_t> address;
        if ((type != 1 && type != 6 && type != 800) ||
            !parseHardwareAddress(firstLine(dir / "address"), address) || address.size() != 6 ||
            std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; })) {
            continue;
        }
        std::error_code existsError;
        const bool physical = fs::exists(dir / "device", existsError);
        MachineFacts::Card card;
        card.name = dir.filename().string();
        const std::string driver = linkName(dir / "device" / "driver");
        card.description = driver.empty() ? card.name : driver;
        card.ipv4 = ipv4 ? ipv4(card.name) : std::vector<std::string>{};
        found.push_back(Found{physical, toInt(firstLine(dir / "ifindex"), 0), std::move(card)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.physical != b.physical) {
            return a.physical;
        }
        return a.index != b.index ? a.index < b.index : a.card.name < b.card.name;
    });
    std::vector<MachineFacts::Card> cards;
    for (auto& f : found) {
        cards.push_back(std::move(f.card));
    }
    return cards;
}

std::vector<MachineFacts::Disk> readDisks(const std::string& sysRoot) {
    const SysBlock sys(sysRoot);
    std::vector<MachineFacts::Disk> disks;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(sysRoot) / "block", error), end; !error && it != end;
         it.increment(error)) {
        const fs::path dir = it->path();
        std::error_code existsError;
        if (!fs::exists(dir / "device", existsError)) {
            continue;  // loop, RAM, mapper and other disks without hardware behind them
        }
        MachineFacts::Disk disk;
        disk.name = dir.filename().string();
        const std::string vendor = firstLine(dir / "device" / "vendor");
        const std::string model = firstLine(dir / "device" / "model");
        disk.model = vendor.empty() || vendor == "ATA" || vendor.rfind("0x", 0) == 0
                         ? model
                         : trim(vendor + " " + model);
        if (disk.model.empty()) {
            disk.model = disk.name;
        }
        disk.optical = sys.diskType(disk.name) == DriveType::CdRom;
        disks.push_back(std::move(disk));
    }
    std::sort(disks.begin(), disks.end(), [](const MachineFacts::Disk& a, const MachineFacts::Disk& b) {
        return a.optical != b.optical ? !a.optical : kernelNameLess(a.name, b.name);
    });
    return disks;
}

// Keyboard and mouse names from the kernel's input device list.
void readInputDevices(const std::string& devices, MachineFacts& facts) {
    std::istringstream lines(devices + "\n");
    std::string line;
    std::string name;
    std::string handlers;
    std::string anyKeyboard;
    auto finish = [&]() {
        const std::string h = " " + handlers + " ";
        if (h.find(" kbd ") != std::string::npos) {
            if (facts.keyboard.empty() && lower(name).find("keyboard") != std::string::npos) {
                facts.keyboard = name;
            }
            if (anyKeyboard.empty() && h.find(" leds ") != std::string::npos) {
                anyKeyboard = name;
            }
        }
        if (facts.mouse.empty() && h.find(" mouse") != std::string::npos) {
            facts.mouse = name;
        }
        name.clear();
        handlers.clear();
    };
    while (std::getline(lines, line)) {
        if (trim(line).empty()) {
            finish();
        } else if (line.rfind("N: Name=", 0) == 0) {
            name = trim(line.substr(8));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
                name = name.substr(1, name.size() - 2);
            }
        } else if (line.rfind("H: Handlers=", 0) == 0) {
            handlers = trim(line.substr(12));
        }
    }
    if (facts.keyboard.empty()) {
        facts.keyboard = anyKeyboard;
    }
}

void readDisplay(const fs::path& drmDir, MachineFacts& facts) {
    for (const auto& card : numberedEntries(drmDir, "card")) {
        const fs::path device = drmDir / card / "device";
        const std::string driver = linkName(device / "driver");
        if (driver.empty()) {
            continue;
        }
        facts.displayDriver = driver;
        const std::string vendor = firstLine(device / "vendor");
        const std::string id = firstLine(device / "device");
        if (vendor.rfind("0x", 0) == 0 && id.rfind("0x", 0) == 0) {
            auto upper = [](std::string s) {
                std::transform(s.begin(), s.end(), s.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                return s;
            };
            facts.displayId = "VEN_" + upper(vendor.substr(2)) + "&DEV_" + upper(id.substr(2));
        }
        return;
    }
}

std::string instanceName(std::size_t index, int width) {
    std::string text = std::to_string(index);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') +
           text;
}

// A device identifier usable as one key name.
std::string keyNameOf(const std::string& text) {
    std::string name;
    for (char c : text) {
        name += (c == '\\' || c == ' ') ? '_' : c;
    }
    return name.empty() ? std::string("DEVICE") : name;
}

std::string majorMinor(const std::string& release) {
    const auto first = release.find('.');
    if (first == std::string::npos) {
        return release;
    }
    const auto second = release.find_first_not_of("0123456789", first + 1);
    return release.substr(0, second);
}

}  // namespace

std::vector<std::string> systemIpv4Addresses(const std::string& interfaceName) {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            interfaceName != entry->ifa_name) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) {
            addresses.emplace_back(text);
        }
    }
    freeifaddrs(list);
    return addresses;
}

std::string currentUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

MachineFacts readMachineFacts(const FactPaths& paths, const AddressLookup& ipv4) {
    const fs::path proc(paths.procRoot);
    const fs::path sys(paths.sysRoot);
    MachineFacts facts;
    facts.processors = readProcessors(readText(proc / "cpuinfo"));
    facts.biosVendor = firstLine(sys / "class" / "dmi" / "id" / "bios_vendor");
    facts.biosVersion = firstLine(sys / "class" / "dmi" / "id" / "bios_version");
    facts.biosDate = firstLine(sys / "class" / "dmi" / "id" / "bios_date");
    facts.osRelease = firstLine(proc / "sys" / "kernel" / "osrelease");
    facts.userName = currentUserName();
    std::error_code error;
    facts.pciBus = fs::is_directory(sys / "bus" / "pci" / "devices", error) &&
                   !fs::is_empty(sys / "bus" / "pci" / "devices", error);
    facts.cards = readCards(sys / "class" / "net", ipv4);
    for (const auto& tty : numberedEntries(sys / "class" / "tty", "ttyS")) {
        // Port type 0 is a port the kernel knows of but found no UART behind.
        if (toInt(firstLine(sys / "class" / "tty" / tty / "type"), 0) != 0) {
            facts.serialPorts.push_back(tty);
        }
    }
    facts.parallelPorts = numberedEntries(sys / "bus" / "parport" / "devices", "parport");
    facts.disks = readDisks(paths.sysRoot);
    readDisplay(sys / "class" / "drm", facts);
    readInputDevices(readText(proc / "bus" / "input" / "devices"), facts);
    return facts;
}

void layOutMachineRegistry(const MachineFacts& facts, Registry& registry) {
    const std::string bus = facts.pciBus ? "PCI" : "ISA";
    const std::string processorName =
        facts.processors.empty() ? std::string() : facts.processors.front().name;

    // --- The layout one workstation system builds under Enum and Network.
    RegistryKey& system = registry.createKey("Enum\\Root\\*PNP0C01\\0000");
    system.setString("Class", "System");
    if (!facts.biosDate.empty()) {
        system.setString("BiosDate", facts.biosDate);
    }
    if (!facts.biosVendor.empty()) {
        system.setString("BiosName", facts.biosVendor);
    }
    if (!processorName.empty()) {
        system.setString("CPU", processorName);
    }
    system.setString("BusType", bus);
    if (!facts.userName.empty()) {
        registry.createKey("Network\\Logon").setString("username", facts.userName);
    }
    for (std::size_t i = 0; i < facts.cards.size(); ++i) {
        RegistryKey& card = registry.createKey("Enum\\Root\\Net\\" + instanceName(i, 4));
        card.setString("Class", "Net");
        card.setString("DeviceDesc", facts.cards[i].description);
        if (!facts.cards[i].ipv4.empty()) {
            RegistryKey& tcpip = registry.createKey("System\\CurrentControlSet\\Services\\Class\\NetTrans\\" +
                                                    instanceName(i, 4));
            tcpip.setString("DriverDesc", "TCP/IP");
            tcpip.setString("IPAddress", facts.cards[i].ipv4.front());
        }
    }
    for (std::size_t i = 0; i < facts.disks.size(); ++i) {
        RegistryKey& disk =
            registry.createKey("Enum\\SCSI\\" + keyNameOf(facts.disks[i].model) + "\\" + instanceName(i, 4));
        disk.setString("Class", facts.disks[i].optical ? "CDROM" : "DiskDrive");
        disk.setString("DeviceDesc", facts.disks[i].model);
    }
    if (!facts.mouse.empty()) {
        RegistryKey& mouse = registry.createKey("Enum\\Bios\\*PNP0F13\\00");
        mouse.setString("Class", "Mouse");
        mouse.setString("DeviceDesc", facts.mouse);
    }
    if (!facts.keyboard.empty()) {
        RegistryKey& keyboard = registry.createKey("Enum\\Bios\\*PNP0303\\00");
        keyboard.setString("Class", "Keyboard");
        keyboard.setString("DeviceDesc", facts.keyboard);
    }
    if (!facts.displayDriver.empty()) {
        RegistryKey& display = registry.createKey(
            "Enum\\PCI\\" + (facts.displayId.empty() ? std::string("DISPLAY") : facts.displayId) + "\\0000");
        display.setString("Class", "DISPLAY");
        display.setString("DeviceDesc", facts.displayDriver);
    }
    for (std::size_t i = 0; i < facts.parallelPorts.size(); ++i) {
        RegistryKey& port = registry.createKey("Enum\\BIOS\\*PNP0400\\" + instanceName(i, 2));
        port.setString("Class", "Ports");
        port.setString("Portname", "LPT" + std::to_string(i + 1));
        port.setString("DeviceDesc", "Printer Port (LPT" + std::to_string(i + 1) + ")");
    }
    RegistryKey& serialComm = registry.createKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
    for (std::size_t i = 0; i < facts.serialPorts.size(); ++i) {
        serialComm.setString("COM" + std::to_string(i + 1), "COM" + std::to_string(i + 1));
    }

    // --- The layout the other workstation system builds under HARDWARE, SOFTWARE and SYSTEM.
    RegistryKey& description = registry.createKey("HARDWARE\\Description\\System");
    description.setString("Identifier", "AT/AT COMPATIBLE");
    if (!facts.biosDate.empty()) {
        description.setString("SystemBiosDate", facts.biosDate);
    }
    if (!facts.biosVendor.empty() || !facts.biosVersion.empty()) {
        description.setMultiString("SystemBiosVersion", {trim(facts.biosVendor + " " + facts.biosVersion)});
    }
    for (std::size_t i = 0; i < facts.processors.size(); ++i) {
        const auto& p = facts.processors[i];
        RegistryKey& cpu =
            registry.createKey("HARDWARE\\Description\\System\\CentralProcessor\\" + std::to_string(i));
        cpu.setString("Identifier", p.family >= 0 ? "x86 Family " + std::to_string(p.family) + " Model " +
                                                        std::to_string(std::max(p.model, 0)) + " Stepping " +
                                                        std::to_string(std::max(p.stepping, 0))
                                                  : p.name);
        if (!p.vendor.empty()) {
            cpu.setString("VendorIdentifier", p.vendor);
        }
        if (!p.name.empty()) {
            cpu.setString("ProcessorNameString", p.name);
        }
        cpu.setDword("~MHz", p.mhz);
    }
    const std::string adapter = "HARDWARE\\Description\\System\\MultifunctionAdapter\\0\\";
    registry.createKey(adapter).setString("Identifier", bus);
    if (!facts.keyboard.empty()) {
        registry.createKey(adapter + "KeyboardController\\0\\KeyboardPeripheral\\0")
            .setString("Identifier", facts.keyboard);
    }
    if (!facts.mouse.empty()) {
        registry.createKey(adapter + "PointerController\\0\\PointerPeripheral\\0")
            .setString("Identifier", facts.mouse);
    }
    for (std::size_t i = 0; i < facts.serialPorts.size(); ++i) {
        registry.createKey(adapter + "SerialController\\" + std::to_string(i))
            .setString("Identifier", "COM" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < facts.parallelPorts.size(); ++i) {
        registry.createKey(adapter + "ParallelController\\" + std::to_string(i))
            .setString("Identifier", "PARALLEL" + std::to_string(i + 1));
    }
    for (std::size_t i = 0; i < facts.disks.size(); ++i) {
        RegistryKey& unit = registry.createKey("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(i) +
                                               "\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 0");
        unit.setString("Identifier", facts.disks[i].model);
        unit.setString("Type", facts.disks[i].optical ? "CdRomPeripheral" : "DiskPeripheral");
    }
    if (!facts.displayDriver.empty()) {
        registry.createKey("HARDWARE\\DEVICEMAP\\VIDEO")
            .setString("\\Device\\Video0", "\\REGISTRY\\Machine\\System\\ControlSet001\\Services\\" +
                                               facts.displayDriver + "\\Device0");
    }
    RegistryKey& version = registry.createKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    if (!facts.osRelease.empty()) {
        version.setString("CurrentVersion", majorMinor(facts.osRelease));
    }
    if (!facts.userName.empty()) {
        registry.createKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon")
            .setString("DefaultUserName", facts.userName);
    }
    for (std::size_t i = 0; i < facts.cards.size(); ++i) {
        const auto& c = facts.cards[i];
        RegistryKey& card = registry.createKey(
            "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\" + std::to_string(i + 1));
        card.setString("Description", c.description);
        card.setString("ServiceName", c.name);
        if (!c.ipv4.empty()) {
            registry.createKey("SYSTEM\\CurrentControlSet\\Services\\" + c.name + "\\Parameters\\Tcpip")
                .setMultiString("IPAddress", c.ipv4);
        }
    }
}

std::unique_ptr<Registry> loadRegistry(std::string& error) {
    error.clear();
    const char* path = std::getenv("VK_REGISTRY");
    if (path == nullptr || *path == '\0') {
        auto registry = std::make_unique<Registry>();
        layOutMachineRegistry(readMachineFacts(), *registry);
        return registry;
    }
    const auto refuse = [&](const std::string& why) {
        error = std::string("The registry file '") + path + "' cannot be used: " + why;
        return nullptr;
    };
    std::string why;
    auto registry = readRegedit4File(path, why);
    if (!registry) {
        return refuse(why);
    }
    // A file that stops after its first line, or holds only other roots, would give an audit of
    // blank fields that looks like a real one.
    if (registry->root().subkeys().empty() && registry->root().values().empty()) {
        return refuse("the file holds no key of HKEY_LOCAL_MACHINE");
    }
    return registry;
}

}  // namespace win
