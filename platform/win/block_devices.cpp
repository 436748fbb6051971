#include "platform/win/block_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace win {

namespace fs = std::filesystem;

namespace {

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool kernelNameLess(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

DriveType SysBlock::diskType(const std::string& disk) const {
    const fs::path dir = fs::path(sysRoot_) / "block" / disk;
    // SCSI peripheral type 5 is a CD/DVD drive whatever its name.
    if (startsWith(disk, "sr") || firstLine(dir / "device" / "type") == "5") {
        return DriveType::CdRom;
    }
    if (startsWith(disk, "fd")) {
        return DriveType::Removable;
    }
    if (startsWith(disk, "ram") || startsWith(disk, "zram")) {
        return DriveType::RamDisk;
    }
    if (firstLine(dir / "removable") == "1") {
        return DriveType::Removable;
    }
    return DriveType::Fixed;
}

std::optional<BlockDevice> SysBlock::byNumber(unsigned major, unsigned minor) const {
    std::error_code error;
    const fs::path link =
        fs::path(sysRoot_) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    const fs::path device = fs::canonical(link, error);
    if (error) {
        return std::nullopt;
    }
    BlockDevice block;
    block.node = device.filename().string();
    block.disk =
        fs::exists(device / "partition", error) ? device.parent_path().filename().string() : block.node;
    block.type = diskType(block.disk);
    return block;
}

std::vector<BlockDevice> SysBlock::disksOfType(DriveType type) const {
    std::vector<BlockDevice> disks;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(sysRoot_) / "block", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (diskType(name) == type) {
            disks.push_back(BlockDevice{name, name, type});
        }
    }
    std::sort(disks.begin(), disks.end(),
              [](const BlockDevice& a, const BlockDevice& b) { return kernelNameLess(a.disk, b.disk); });
    return disks;
}

}  // namespace win
