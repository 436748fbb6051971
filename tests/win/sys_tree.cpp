#include "tests/win/sys_tree.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace fs = std::filesystem;

SysTree::SysTree() {
    static std::atomic<int> serial{0};
    root_ = fs::temp_directory_path() /
            ("vk-systree-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1)));
    fs::remove_all(root_);
    fs::create_directories(root_);
}

SysTree::~SysTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string SysTree::path(const std::string& relative) const {
    return (root_ / relative).string();
}

void SysTree::file(const std::string& relative, const std::string& content) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << content;
}

void SysTree::dir(const std::string& relative) const {
    fs::create_directories(root_ / relative);
}

void SysTree::link(const std::string& relative, const std::string& target) const {
    fs::create_directories((root_ / relative).parent_path());
    fs::create_directory_symlink(target, root_ / relative);
}

void SysTree::disk(const std::string& name, unsigned major, unsigned minor, bool removable) const {
    const std::string device = "sys/devices/pci0/block/" + name;
    file(device + "/removable", removable ? "1\n" : "0\n");
    link("sys/block/" + name, "../devices/pci0/block/" + name);
    link("sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor),
         "../../devices/pci0/block/" + name);
}

void SysTree::partition(const std::string& disk, const std::string& name, unsigned major,
                        unsigned minor) const {
    const std::string device = "sys/devices/pci0/block/" + disk + "/" + name;
    file(device + "/partition", "1\n");
    link("sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor),
         "../../devices/pci0/block/" + disk + "/" + name);
}
