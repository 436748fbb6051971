// CollectHardware95: roamscan's hardware facts from the Plug and Play Enum tree of a Windows 95
// registry, the NetBIOS adapter status and the memory status.

#include <functional>

#include "agent/hardware_common.h"
#include "agent/registry_reader.h"
#include "agent/speed_tables.h"
#include "agent/text_rules.h"

namespace agent {

namespace {

constexpr const char* kSystemBoard = "Enum\\Root\\*PNP0C01\\0000";
// A probe library that never says "past the list" still ends the adapter walk.
constexpr std::uint32_t kMostAdapters = 256;

// The first instance whose DeviceDesc can be read, and that passes `accept`.
bool firstDescription(const RegistryReader& reg, const std::string& key, std::string& description,
                      const std::function<bool(const std::string&)>& accept = {}) {
    bool found = false;
    eachSubkey(reg, key, [&](const std::string& instance) {
        std::string text;
        if (reg.readString(instance, "DeviceDesc", text) && (!accept || accept(text))) {
            description = text;
            found = true;
        }
        return found;
    });
    return found;
}

std::string instanceClass(const RegistryReader& reg, const std::string& instance) {
    std::string text;
    reg.readString(instance, "Class", text);
    return upper(trimmed(text));
}

// A finder applied to one device identifier's key: true when it found what it looks for.
using Finder = std::function<bool(const std::string& deviceKey)>;

// Walks the device identifiers under `tree` until a finder reports found.
bool searchTree(const RegistryReader& reg, const std::string& tree, const Finder& finder) {
    bool found = false;
    eachSubkey(reg, tree, [&](const std::string& device) { return found = finder(device); });
    return found;
}

// Adds up the counts of every device identifier under `tree`.
int countTree(const RegistryReader& reg, const std::string& tree,
              const std::function<int(const std::string& deviceKey)>& counter) {
    int total = 0;
    eachSubkey(reg, tree, [&](const std::string& device) {
        total += counter(device);
        return false;
    });
    return total;
}

// The first instance of the class gives the field its DeviceDesc (empty when unreadable).
Finder classFinder(const RegistryReader& reg, const char* wantedClass,
                   const std::function<void(const std::string&)>& use) {
    return [&reg, wantedClass, use](const std::string& device) {
        bool found = false;
        eachSubkey(reg, device, [&](const std::string& instance) {
            if (instanceClass(reg, instance) != wantedClass) {
                return false;
            }
            std::string description;
            reg.readString(instance, "DeviceDesc", description);
            use(description);
            return found = true;
        });
        return found;
    };
}

std::string driveTypeText(const std::string& description) {
    const std::string text = trimmed(description);
    const std::size_t type = upper(text).find("TYPE");
    if (type != std::string::npos && text.size() > 5) {
        return text.substr(type + 4);
    }
    return cut(text, 20);
}

// The first adapter whose address does not end with 00, else the last one read.
std::string readNodeAddress(DevprobeCalls* devprobe) {
    std::string node;
    if (devprobe == nullptr) {
        return node;
    }
    for (std::uint32_t lana = 0; lana < kMostAdapters; ++lana) {
        std::array<unsigned char, 10> result{};
        if (devprobe->getAdapterStatus(lana, result) != 0) {
            break;
        }
        node = hexAddress(result, "-");
        if (!node.empty() && node.substr(node.size() - 2) != "00") {
            break;
        }
    }
    return node;
}

std::string withoutDashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '-') {
            out += c;
        }
    }
    return out;
}

}  // namespace

void collectHardware95(const CollectionInput& input, HardwareRecord& record) {
    const RegistryReader reg(input.registry);

    std::string biosDate;
    std::string biosName;
    const bool haveDate = reg.readString(kSystemBoard, "BiosDate", biosDate);
    const bool haveName = reg.readString(kSystemBoard, "BiosName", biosName);
    if (haveDate || haveName) {
        record.putText("Bios_Date", biosDateText(biosDate, haveName, biosName, true));
    }

    std::string node = readNodeAddress(input.devprobe);
    if (node.size() > 12) {
        node = withoutDashes(node);
    }
    record.putText("Node_Addr", node);

    record.putText("Dos_Ver", "Windows 95");
    std::string text;
    if (reg.readString("Network\\Logon", "username", text)) {
        record.putText("Login", cut(text, 30));
    }

    const auto networkCard = [](const std::string& description) {
        return !trimmed(description).empty() && !startsWithNoCase(description, "DIAL");
    };
    if (firstDescription(reg, "Enum\\Root\\Net\\", text, networkCard) ||
        firstDescription(reg, "Enum\\Root\\*PNP80D6\\", text, networkCard)) {
        record.putText("Lan_Card", cut(text, 55));
    }

    eachSubkey(reg, "System\\CurrentControlSet\\Services\\Class\\NetTrans\\",
               [&](const std::string& instance) {
                   std::string driver;
                   std::string address;
                   if (reg.readString(instance, "DriverDesc", driver) && startsWithNoCase(driver, "TCP/IP") &&
                       reg.readString(instance, "IPAddress", address)) {
                       record.putText("TCPIP", cut(address, 30));
                       return true;
                   }
                   return false;
               });

    std::string driveType;
    const Finder disk =
        classFinder(reg, "DISKDRIVE", [&](const std::string& d) { driveType = driveTypeText(d); });
    if (searchTree(reg, "Enum\\ESDI\\", disk) || searchTree(reg, "Enum\\SCSI\\", disk)) {
        record.putText("Drive_Type", driveType + (input.cdromSeen ? ",CD-ROM" : ""));
    }

    std::string cpu;
    if (reg.readString(kSystemBoard, "CPU", cpu)) {
        record.putText("CPU", cut(cpu, 20));
    }
    const bool pentium = startsWithNoCase(cpu, "PENTIUM");
    record.putText(
        "CPU_Speed",
        cut(std::to_string(pentium ? pentiumMhz(input.loopTime) : roamscanMhz(input.loopTime)), 10));

    std::string bus;
    if (reg.readString(kSystemBoard, "BusType", bus)) {
        record.putText("Bus", cut(pentium && startsWithNoCase(bus, "ISA") ? "PCI/" + cut(bus, 3) : bus, 8));
    }

    std::string mouse;
    if (firstDescription(reg, "Enum\\Bios\\*PNP0F13\\", mouse)) {
        record.putText("Mouse", cut(mouse, 20));
    } else {
        searchTree(reg, "Enum\\Root\\", [&](const std::string& device) {
            bool found = false;
            eachSubkey(reg, device, [&](const std::string& instance) {
                std::string description;
                if (instanceClass(reg, instance) == "MOUSE" &&
                    reg.readString(instance, "DeviceDesc", description)) {
                    record.putText("Mouse", cut(description, 20));
                    found = true;
                }
                return found;
            });
            return found;
        });
    }
    record.putText("Mouse_Ver", "Win 95");

    const auto video = [&](const std::string& d) { record.putText("Video", cut(d, 20)); };
    if (!searchTree(reg, "Enum\\PCI\\", classFinder(reg, "DISPLAY", video))) {
        searchTree(reg, "Enum\\Root\\", classFinder(reg, "DISPLAY", video));
    }

    std::string keyboard;
    if (firstDescription(reg, "Enum\\Bios\\*PNP0303\\", keyboard)) {
        record.putText("Keyboard", cut(keyboard, 10));
    } else {
        searchTree(reg, "Enum\\Root\\", classFinder(reg, "KEYBOARD", [&](const std::string& d) {
                       record.putText("Keyboard", cut(d, 10));
                   }));
    }

    int serial = 0;
    for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) {
        if (reg.readString("hardware\\devicemap\\serialcomm", port, text)) {
            ++serial;
        }
    }
    record.putNumber("Ser_Ports", serial);

    const auto isGamePort = [&](const std::string& instance) {
        std::string description;
        return reg.readString(instance, "DeviceDesc", description) &&
               startsWithNoCase(description, "GAMEPORT");
    };
    int games = 0;
    eachSubkey(reg, "Enum\\Root\\Media\\", [&](const std::string& instance) {
        std::string cls;
        if (reg.readString(instance, "CLASS", cls) && isGamePort(instance)) {
            ++games;
        }
        return false;
    });
    if (games == 0) {
        games = countTree(reg, "Enum\\Root\\", [&](const std::string& device) {
            int n = 0;
            eachSubkey(reg, device, [&](const std::string& instance) {
                n += instanceClass(reg, instance) == "MEDIA" && isGamePort(instance) ? 1 : 0;
                return false;
            });
            return n;
        });
    }
    record.putNumber("Gam_Ports", games);

    const auto parallelPorts = [&](const std::string& device) {
        int n = 0;
        eachSubkey(reg, device, [&](const std::string& instance) {
            std::string portName;
            n += instanceClass(reg, instance) == "PORTS" && reg.readString(instance, "Portname", portName) &&
                         startsWithNoCase(portName, "LPT")
                     ? 1
                     : 0;
            return false;
        });
        return n;
    };
    int parallel = countTree(reg, "Enum\\BIOS\\", parallelPorts);
    if (parallel == 0) {
        parallel = countTree(reg, "Enum\\Root\\", parallelPorts);
    }
    record.putNumber("Par_Ports", parallel);

    writeExtendedMemory(input, record);
}

}  // namespace agent
