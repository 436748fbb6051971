#pragma once
// A throw-away directory tree standing in for /sys, /proc and /dev, removed when the test ends.

#include <filesystem>
#include <string>

class SysTree {
public:
    SysTree();
    ~SysTree();
    SysTree(const SysTree&) = delete;
    SysTree& operator=(const SysTree&) = delete;

    std::string path(const std::string& relative = "") const;
    void file(const std::string& relative, const std::string& content) const;
    void dir(const std::string& relative) const;
    void link(const std::string& relative, const std::string& target) const;

    // A block device: sys/block/<disk> and sys/dev/block/<major:minor> as the kernel lays them out.
    void disk(const std::string& name, unsigned major, unsigned minor, bool removable = false) const;
    void partition(const std::string& disk, const std::string& name, unsigned major, unsigned minor) const;

private:
    std::filesystem::path root_;
};
