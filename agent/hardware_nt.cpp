// CollectHardwareNT and CollectNetCardsNT: nodescan's hardware facts from the hardware description
// and device map of a Windows NT registry, its network-card and log-on settings, the cards' own
// answers through the probe library and the memory status.

#include <cstring>
#include <functional>

#include "agent/hardware_common.h"
#include "agent/speed_tables.h"
#include "agent/text_rules.h"

namespace agent {

namespace {

constexpr const char* kSystem = "HARDWARE\\Description\\System\\";
constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
constexpr const char* kNetworkCards = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\";
constexpr int kAdaptersLookedInto = 3;

// The text after the last backslash.
std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The identifier of the first logical unit of the SCSI device map: port, bus, target, unit.
bool readScsiIdentifier(const RegistryReader& reg, std::string& identifier) {
    bool found = false;
    const std::function<void(const std::string&, int)> walk = [&](const std::string& key, int level) {
        eachSubkey(reg, key, [&](const std::string& sub) {
            if (level == 3) {
                reg.readString(sub, "Identifier", identifier);
                found = true;
            } else {
                walk(sub, level + 1);
            }
            return found;
        });
    };
    walk("HARDWARE\\DeviceMap\\Scsi\\", 0);
    return found;
}

struct AdapterWalk {
    int count = 0;
    std::string bus;
    bool mouseFound = false;
};

// One multifunction or EISA adapter's keyboard, pointer, serial and parallel controllers.
void readAdapter(const RegistryReader& reg, const std::string& walkedKey, const std::string& subkey,
                 bool eisa, AdapterWalk& walk, HardwareRecord& record) {
    ++walk.count;
    // From the fourth adapter on the look-ups stay on the walked key itself and so find nothing.
    std::string adapter = walkedKey;
    if (walk.count <= kAdaptersLookedInto) {
        adapter = subkeyPath(walkedKey, subkey);
        std::string identifier;
        const bool read = reg.readString(adapter, "Identifier", identifier);
        if (!eisa || read) {
            walk.bus = walk.bus.empty() && walk.count == 1 ? trimmed(identifier)
                                                           : trimmed(walk.bus) + "/" + trimmed(identifier);
        }
    }
    std::string text;
    if (reg.readString(subkeyPath(adapter, "KeyboardController\\0\\KeyboardPeripheral\\0"), "Identifier",
                       text)) {
        record.putText("Keyboard", cut(text, 10));
    }
    walk.mouseFound =
        reg.readString(subkeyPath(adapter, "PointerController\\0\\PointerPeripheral\\0"), "Identifier", text);
    if (walk.mouseFound) {
        record.putText("Mouse", cut(text, 20));
    }
    int serial = 0;
    eachSubkey(reg, subkeyPath(adapter, "SerialController"), [&](const std::string& port) {
        std::string identifier;
        if (reg.readString(port, "Identifier", identifier)) {
            ++serial;
        }
        if (!walk.mouseFound &&
            reg.readString(subkeyPath(port, "PointerPeripheral\\0"), "Identifier", identifier)) {
            record.putText("Mouse", cut(identifier, 20));
            walk.mouseFound = true;
        }
        return false;
    });
    if (serial > 0) {
        record.putNumber("Ser_Ports", serial);
    }
    int parallel = 0;
    eachSubkey(reg, subkeyPath(adapter, "ParallelController"), [&](const std::string& port) {
        std::string identifier;
        parallel += reg.readString(port, "Identifier", identifier) ? 1 : 0;
        return false;
    });
    if (parallel > 0) {
        record.putNumber("Par_Ports", parallel);
    }
}

void walkAdapters(const RegistryReader& reg, const std::string& key, bool eisa, AdapterWalk& walk,
                  HardwareRecord& record) {
    std::string name;
    for (std::size_t i = 0; reg.subkey(key, i, name); ++i) {
        readAdapter(reg, key, name, eisa, walk, record);
    }
}

}  // namespace

void collectHardwareNT(const CollectionInput& input, HardwareRecord& record) {
    const RegistryReader reg(input.registry);
    std::string text;

    std::string date;
    std::string version;
    const bool haveDate = reg.readString(kSystem, "SystemBiosDate", date);
    const bool haveVersion = reg.readString(kSystem, "SystemBiosVersion", version);  // its first string
    if (haveDate || haveVersion) {
        record.putText("Bios_Date", biosDateText(date, haveVersion, version, false));
    }

    reg.readString(kCurrentVersion, "CurrentVersion", text);
    record.putText("Dos_Ver", "Windows NT " + cut(text, 4));
    reg.readString(subkeyPath(kCurrentVersion, "Winlogon"), "DefaultUserName", text);
    record.putText("Login", cut(text, 30));
    reg.readString(subkeyPath(kNetworkCards, "1"), "Description", text);
    record.putText("Lan_Card", cut(text, 55));

    std::string driveType;
    if (!reg.readString("HARDWARE\\DEVICEMAP\\AtDisk\\Controller 0\\Disk 0\\", "Identifier", driveType)) {
        readScsiIdentifier(reg, driveType);
    }
    if (input.cdromSeen) {
        driveType = trimmed(cut(driveType, 20)) + ",CD-ROM";
    }
    record.putText("Drive_Type", cut(driveType, 30));

    std::string processor;
    if (reg.subkey(subkeyPath(kSystem, "CentralProcessor"), 0, processor)) {
        std::string identifier;
        reg.readString(subkeyPath(subkeyPath(kSystem, "CentralProcessor"), processor), "Identifier",
                       identifier);
        const std::string family = upper(cut(identifier, 12));
        int mhz = 0;
        if (family == "X86 FAMILY 6") {
            record.putText("CPU", "Pentium Pro");
            mhz = pentiumMhz(input.loopTime);
        } else if (family == "X86 FAMILY 5") {
            record.putText("CPU", "Pentium");
            mhz = pentiumMhz(input.loopTime);
        } else {
            record.putText("CPU", "80486DX");
            mhz = nodescanMhz(input.loopTime);
        }
        record.putText("CPU_Speed", cut(std::to_string(mhz), 10));
    }

    AdapterWalk walk;
    walkAdapters(reg, subkeyPath(kSystem, "MultifunctionAdapter"), false, walk, record);
    if (walk.count < 2) {
        walkAdapters(reg, subkeyPath(kSystem, "EisaAdapter"), true, walk, record);
    }
    record.putText("bus", cut(walk.bus, 8));

    std::string video;
    if (reg.readString("HARDWARE\\DeviceMap\\Video\\", "\\Device\\Video0", video)) {
        const std::size_t last = video.rfind('\\');
        const std::string service =
            lastComponent(last == std::string::npos ? std::string() : video.substr(0, last));
        if (!service.empty()) {
            record.putText("Video", cut(service, 20));
        }
    }

    if (!walk.mouseFound) {
        if (reg.readString(
                subkeyPath(kSystem, "MultifunctionAdapter\\0\\SerialController\\0\\PointerPeripheral\\0"),
                "Identifier", text)) {
            record.putText("Mouse", cut(text, 20));
        } else {
            std::string name;
            for (std::size_t i = 0; reg.stringValue("HARDWARE\\DeviceMap\\PointerPort\\", i, name, text);
                 ++i) {
                record.putText("Mouse", cut(lastComponent(text), 20));
            }
        }
    }

    writeExtendedMemory(input, record);
}

void collectNetCardsNT(const CollectionInput& input, HardwareRecord& record) {
    const RegistryReader reg(input.registry);
    std::string node;
    bool done = false;
    eachSubkey(reg, kNetworkCards, [&](const std::string& card) {
        std::string service;
        reg.readString(card, "ServiceName", service);
        std::array<unsigned char, 10> result{};
        if (input.devprobe == nullptr || input.devprobe->netcardGetInfo(service, result) != 0) {
            return false;
        }
        std::uint32_t medium = 0;
        std::memcpy(&medium, result.data(), sizeof medium);
        if (medium != 0 && medium != 1) {
            return false;
        }
        node = hexAddress(result, "");
        std::string address;
        if (reg.readMultiStringItem("SYSTEM\\CurrentControlSet\\Services\\" + service + "\\Parameters\\Tcpip",
                                    "IPAddress", 0, address)) {
            record.putText("TCPIP", cut(address, 30));
            record.putText("Node_Addr", node);
            done = true;
        }
        return done;
    });
    if (!done) {
        record.putText("Node_Addr", node);
    }
}

}  // namespace agent
