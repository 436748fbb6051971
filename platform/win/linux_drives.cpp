#include "platform/win/linux_drives.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace win {

namespace {

// Device answered from what sysfs already told: one record, removable or fixed.
class SysfsDevice : public DriveDevice {
public:
    explicit SysfsDevice(std::uint32_t mediaType) : mediaType_(mediaType) {}
    bool mediaTypes(std::vector<std::uint32_t>& types, std::uint32_t&) override {
        types = {mediaType_};
        return true;
    }

private:
    std::uint32_t mediaType_;
};

class DisketteDevice : public DriveDevice {
public:
    explicit DisketteDevice(int fd) : fd_(fd) {}
    ~DisketteDevice() override { close(fd_); }
    DisketteDevice(const DisketteDevice&) = delete;
    DisketteDevice& operator=(const DisketteDevice&) = delete;

    bool mediaTypes(std::vector<std::uint32_t>& types, std::uint32_t& error) override {
        floppy_drive_name name{};
        if (ioctl(fd_, FDGETDRVTYP, name) != 0) {
            error = static_cast<std::uint32_t>(errno);
            return false;
        }
        types = disketteMediaTypes(std::string(name, strnlen(name, sizeof(name))));
        return true;
    }

private:
    int fd_;
};

bool readWholeFile(const std::string& path, std::string& text, std::uint32_t& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        error = errno != 0 ? static_cast<std::uint32_t>(errno) : ENOENT;
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

char letterOfRoot(const std::string& root) {
    if (root.size() != 3 || root[1] != ':' || root[2] != '\\' || root[0] < 'A' || root[0] > 'Z') {
        return 0;
    }
    return root[0];
}

std::vector<std::uint32_t> disketteMediaTypes(const std::string& driveTypeName) {
    // Upper-case names are 3.5-inch drives, lower-case 5.25-inch; each reads its own and the lesser formats.
    if (driveTypeName == "E2880") {
        return {media::F3_2Pt88_512, media::F3_1Pt44_512, media::F3_720_512};
    }
    if (driveTypeName == "H1440") {
        return {media::F3_1Pt44_512, media::F3_720_512};
    }
    if (driveTypeName == "D720") {
        return {media::F3_720_512};
    }
    if (driveTypeName == "h1200") {
        return {media::F5_1Pt2_512, media::F5_360_512};
    }
    if (driveTypeName == "d360") {
        return {media::F5_360_512, media::F5_320_512, media::F5_180_512};
    }
    return {};
}

LinuxDrives::LinuxDrives(SystemPaths paths, std::optional<std::string> pinnedMap)
    : paths_(std::move(paths)), pinnedMap_(std::move(pinnedMap)) {}

bool LinuxDrives::currentMap(std::vector<MappedDrive>& drives, std::uint32_t& error) const {
    std::string text;
    std::uint32_t readError = 0;
    const bool readable = readWholeFile(paths_.mountInfo, text, readError);
    const SysBlock sys(paths_.sysRoot);

    std::string pinned;
    if (pinnedMap_) {
        pinned = *pinnedMap_;
    } else if (const char* value = std::getenv("VK_DRIVES"); value != nullptr) {
        pinned = value;
    }
    if (!pinned.empty()) {
        // A pinned map stands even without a mount table; its types then default to fixed.
        drives = mapPinnedDrives(parsePinnedDrives(pinned), parseMountInfo(text), sys);
        return true;
    }
    if (!readable) {
        error = readError;
        return false;
    }
    drives = mapMachineDrives(parseMountInfo(text), sys);
    return true;
}

std::optional<MappedDrive> LinuxDrives::find(const std::string& root) const {
    const char letter = letterOfRoot(root);
    std::vector<MappedDrive> drives;
    std::uint32_t error = 0;
    if (letter == 0 || !currentMap(drives, error)) {
        return std::nullopt;
    }
    for (auto& drive : drives) {
        if (drive.letter == letter) {
            return drive;
        }
    }
    return std::nullopt;
}

bool LinuxDrives::rootNames(std::vector<std::string>& roots, std::uint32_t& error) {
    std::vector<MappedDrive> drives;
    if (!currentMap(drives, error)) {
        return false;
    }
    roots.clear();
    for (const auto& drive : drives) {
        roots.push_back(std::string(1, drive.letter) + ":\\");
    }
    return true;
}

DriveType LinuxDrives::driveType(const std::string& root) {
    const auto drive = find(root);
    return drive ? drive->type : DriveType::NoRootDir;
}

bool LinuxDrives::space(const std::string& root, DriveSpace& space, std::uint32_t& error) {
    const auto drive = find(root);
    if (!drive) {
        error = ENOENT;
        return false;
    }
    if (drive->path.empty()) {
        error = ENOMEDIUM;
        return false;
    }
    struct statvfs info {};
    if (statvfs(drive->path.c_str(), &info) != 0) {
        error = static_cast<std::uint32_t>(errno);
        return false;
    }
    // 64-bit products: disks of any size are reported whole.
    space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    space.freeBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::unique_ptr<DriveDevice> LinuxDrives::openDevice(const std::string& root, std::uint32_t& error) {
    const auto drive = find(root);
    if (!drive) {
        error = ENOENT;
        return nullptr;
    }
    if (drive->device.empty()) {
        error = ENOTBLK;
        return nullptr;
    }
    if (drive->device.rfind("fd", 0) == 0) {
        const std::string node = paths_.devRoot + "/" + drive->device;
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = static_cast<std::uint32_t>(errno);
            return nullptr;
        }
        return std::make_unique<DisketteDevice>(fd);
    }
    const bool fixed = drive->type == DriveType::Fixed || drive->type == DriveType::RamDisk;
    return std::make_unique<SysfsDevice>(fixed ? media::FixedMedia : media::RemovableMedia);
}

}  // namespace win
