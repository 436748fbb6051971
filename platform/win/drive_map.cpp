#include "platform/win/drive_map.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

namespace win {

namespace fs = std::filesystem;

namespace {

enum class Kind { NotADrive, Local, Remote };

struct Classified {
    Kind kind = Kind::NotADrive;
    DriveType type = DriveType::Unknown;
    std::string device;
    std::string disk;
};

bool isNetworkFileSystem(const std::string& type) {
    static const std::set<std::string> network = {
        "nfs",  "nfs4", "cifs",      "smb3",       "smbfs",          "ncpfs",      "afs",
        "ceph", "9p",   "glusterfs", "fuse.sshfs", "fuse.glusterfs", "fuse.davfs", "davfs"};
    return network.count(type) != 0;
}

// Places that hold the system's own mounts rather than drives a user would name.
bool isSystemLocation(const std::string& mountPoint) {
    for (std::string_view prefix : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"}) {
        if (mountPoint == prefix || mountPoint.rfind(std::string(prefix) + "/", 0) == 0) {
            return true;
        }
    }
    return false;
}

Classified classify(const MountEntry& mount, const SysBlock& sys) {
    Classified result;
    if (isNetworkFileSystem(mount.fsType)) {
        result.kind = Kind::Remote;
        result.type = DriveType::Remote;
        return result;
    }
    if (mount.fsType == "tmpfs" || mount.fsType == "ramfs") {
        result.kind = Kind::Local;
        result.type = DriveType::RamDisk;
        return result;
    }
    if (mount.major == 0) {
        return result;
    }
    const auto block = sys.byNumber(mount.major, mount.minor);
    if (!block) {
        return result;
    }
    result.kind = Kind::Local;
    result.device = block->node;
    result.disk = block->disk;
    result.type = block->type;
    if (mount.fsType == "iso9660" || mount.fsType == "udf") {
        result.type = DriveType::CdRom;
    }
    return result;
}

bool isFloppy(const std::string& disk) {
    return disk.rfind("fd", 0) == 0;
}

// The mount of each mount point that is in force: a later mount covers an earlier one.
std::map<std::string, MountEntry> mountsInForce(const std::vector<MountEntry>& mounts) {
    std::map<std::string, MountEntry> byPoint;
    for (const auto& mount : mounts) {
        byPoint[mount.mountPoint] = mount;
    }
    return byPoint;
}

}  // namespace

std::vector<PinnedDrive> parsePinnedDrives(std::string_view text, std::vector<std::string>* refused) {
    std::vector<PinnedDrive> pins;
    std::set<char> seen;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string entry(text.substr(start, end - start));
        start = end + 1;
        const auto first = entry.find_first_not_of(" \t");
        const auto last = entry.find_last_not_of(" \t");
        if (first == std::string::npos) {
            continue;
        }
        entry = entry.substr(first, last - first + 1);
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
        if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/' || letter < 'A' || letter > 'Z' ||
            !seen.insert(letter).second) {
            if (refused != nullptr) {
                refused->push_back(entry);
            }
            continue;
        }
        pins.push_back(PinnedDrive{letter, entry.substr(2)});
    }
    std::sort(pins.begin(), pins.end(),
              [](const PinnedDrive& a, const PinnedDrive& b) { return a.letter < b.letter; });
    return pins;
}

std::vector<MappedDrive> mapMachineDrives(const std::vector<MountEntry>& mounts, const SysBlock& sys) {
    const auto byPoint = mountsInForce(mounts);

    MappedDrive root{'C', "/", DriveType::Fixed, {}};
    std::set<std::pair<unsigned, unsigned>> devicesTaken;
    if (auto it = byPoint.find("/"); it != byPoint.end()) {
        const Classified c = classify(it->second, sys);
        if (c.kind != Kind::NotADrive) {
            root.type = c.type;
            root.device = c.device;
        }
        if (it->second.major != 0) {
            devicesTaken.insert({it->second.major, it->second.minor});
        }
    }

    std::vector<MappedDrive> local;
    std::vector<MappedDrive> remote;
    std::map<std::string, std::string> mountOfDisk;  // optical and diskette drives: first mount point
    for (const auto& [point, mount] : byPoint) {
        if (point == "/" || isSystemLocation(point) || mount.root != "/") {
            continue;
        }
        const Classified c = classify(mount, sys);
        if (c.kind == Kind::Remote) {
            remote.push_back(MappedDrive{0, point, c.type, {}});
            continue;
        }
        if (c.kind != Kind::Local) {
            continue;
        }
        if (!c.disk.empty() && (sys.diskType(c.disk) == DriveType::CdRom || isFloppy(c.disk))) {
            mountOfDisk.emplace(c.disk, point);
            continue;
        }
        if (mount.major != 0 && c.type != DriveType::RamDisk &&
            !devicesTaken.insert({mount.major, mount.minor}).second) {
            continue;  // the same file system again, under another name
        }
        local.push_back(MappedDrive{0, point, c.type, c.device});
    }

    auto withMedium = [&](const BlockDevice& disk, DriveType type) {
        const auto it = mountOfDisk.find(disk.disk);
        return MappedDrive{0, it == mountOfDisk.end() ? std::string() : it->second, type, disk.disk};
    };

    std::vector<MappedDrive> floppies;
    for (const auto& disk : sys.disksOfType(DriveType::Removable)) {
        if (isFloppy(disk.disk)) {
            floppies.push_back(withMedium(disk, DriveType::Removable));
        }
    }
    std::vector<MappedDrive> optical;
    for (const auto& disk : sys.disksOfType(DriveType::CdRom)) {
        optical.push_back(withMedium(disk, DriveType::CdRom));
    }

    std::vector<MappedDrive> drives;
    for (std::size_t i = 0; i < floppies.size() && i < 2; ++i) {
        floppies[i].letter = static_cast<char>('A' + i);
        drives.push_back(floppies[i]);
    }
    drives.push_back(root);
    char next = 'D';
    auto add = [&](MappedDrive drive) {
        if (next <= 'Z') {
            drive.letter = next++;
            drives.push_back(std::move(drive));
        }
    };
    for (auto& drive : local) {
        add(drive);
    }
    for (auto& drive : optical) {
        add(drive);
    }
    for (std::size_t i = 2; i < floppies.size(); ++i) {
        add(floppies[i]);
    }
    for (auto& drive : remote) {
        add(drive);
    }
    return drives;
}

std::vector<MappedDrive> mapPinnedDrives(const std::vector<PinnedDrive>& pins,
                                         const std::vector<MountEntry>& mounts, const SysBlock& sys) {
    const auto byPoint = mountsInForce(mounts);
    std::vector<MappedDrive> drives;
    for (const auto& pin : pins) {
        MappedDrive drive{pin.letter, pin.path, DriveType::NoRootDir, {}};
        std::error_code error;
        if (fs::is_directory(pin.path, error)) {
            const std::string real = fs::weakly_canonical(pin.path, error).string();
            const MountEntry* holder = nullptr;
            for (const auto& [point, mount] : byPoint) {
                const bool holds = point == "/" || real == point || real.rfind(point + "/", 0) == 0;
                if (holds && (holder == nullptr || point.size() > holder->mountPoint.size())) {
                    holder = &mount;
                }
            }
            drive.type = DriveType::Fixed;
            if (holder != nullptr) {
                const Classified c = classify(*holder, sys);
                if (c.kind != Kind::NotADrive) {
                    drive.type = c.type;
                    drive.device = c.disk.empty() ? std::string() : c.device;
                }
            }
        }
        drives.push_back(std::move(drive));
    }
    return drives;
}

}  // namespace win
