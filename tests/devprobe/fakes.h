#pragma once
// Fake machines behind the devprobe exports: every answer and every failure is set by the test.

#include <map>
#include <string>
#include <vector>

#include "platform/win/drives.h"
#include "platform/win/netbios.h"
#include "platform/win/network_cards.h"
#include "platform/win/priority.h"

struct FakeDrive {
    std::string root;
    win::DriveType type = win::DriveType::Fixed;
    bool spaceWorks = true;
    win::DriveSpace space;
    std::uint32_t spaceError = 0;
    bool opens = true;
    std::uint32_t openError = 0;
    bool mediaWorks = true;
    std::uint32_t mediaError = 0;
    std::vector<std::uint32_t> media;
};

class FakeDrives : public win::Drives {
public:
    std::vector<FakeDrive> drives;
    bool listWorks = true;
    std::uint32_t listError = 0;
    int openDevices = 0;  // devices opened and not yet closed

    bool rootNames(std::vector<std::string>& roots, std::uint32_t& error) override {
        if (!listWorks) {
            error = listError;
            return false;
        }
        roots.clear();
        for (const auto& drive : drives) {
            roots.push_back(drive.root);
        }
        return true;
    }
    win::DriveType driveType(const std::string& root) override {
        const FakeDrive* drive = find(root);
        return drive != nullptr ? drive->type : win::DriveType::NoRootDir;
    }
    bool space(const std::string& root, win::DriveSpace& space, std::uint32_t& error) override {
        const FakeDrive* drive = find(root);
        if (drive == nullptr || !drive->spaceWorks) {
            error = drive != nullptr ? drive->spaceError : 2;
            return false;
        }
        space = drive->space;
        return true;
    }
    std::unique_ptr<win::DriveDevice> openDevice(const std::string& root, std::uint32_t& error) override {
        const FakeDrive* drive = find(root);
        if (drive == nullptr || !drive->opens) {
            error = drive != nullptr ? drive->openError : 2;
            return nullptr;
        }
        return std::make_unique<Device>(*this, *drive);
    }

private:
    class Device : public win::DriveDevice {
    public:
        Device(FakeDrives& owner, const FakeDrive& drive) : owner_(owner), drive_(drive) {
            ++owner_.openDevices;
        }
        ~Device() override { --owner_.openDevices; }
        bool mediaTypes(std::vector<std::uint32_t>& types, std::uint32_t& error) override {
            if (!drive_.mediaWorks) {
                error = drive_.mediaError;
                return false;
            }
            types = drive_.media;
            return true;
        }

    private:
        FakeDrives& owner_;
        FakeDrive drive_;
    };

    const FakeDrive* find(const std::string& root) const {
        for (const auto& drive : drives) {
            if (drive.root == root) {
                return &drive;
            }
        }
        return nullptr;
    }
};

struct FakeCard {
    bool opens = true;
    std::uint32_t openError = 0;
    bool mediumWorks = true;
    std::uint32_t medium = 0;
    std::uint32_t mediumError = 0;
    bool statisticsWork = true;
    std::uint32_t statisticsError = 0;
    bool addressWorks = true;
    std::uint32_t addressError = 0;
    std::vector<std::uint8_t> address;
};

class FakeCards : public win::NetworkCards {
public:
    std::map<std::string, FakeCard> cards;
    std::vector<std::string> opened;  // every name the library asked for
    int openCards = 0;

    std::unique_ptr<win::CardDevice> open(const std::string& name, std::uint32_t& error) override {
        opened.push_back(name);
        const auto it = cards.find(name);
        if (it == cards.end() || !it->second.opens) {
            error = it != cards.end() ? it->second.openError : 19;
            return nullptr;
        }
        return std::make_unique<Card>(*this, it->second);
    }

private:
    class Card : public win::CardDevice {
    public:
        Card(FakeCards& owner, const FakeCard& card) : owner_(owner), card_(card) { ++owner_.openCards; }
        ~Card() override { --owner_.openCards; }
        bool mediumInUse(std::uint32_t& medium, std::uint32_t& error) override {
            medium = card_.medium;
            error = card_.mediumError;
            return card_.mediumWorks;
        }
        bool answersStatistics(std::uint32_t, std::uint32_t& error) override {
            error = card_.statisticsError;
            return card_.statisticsWork;
        }
        bool permanentAddress(std::uint32_t, std::vector<std::uint8_t>& address,
                              std::uint32_t& error) override {
            address = card_.address;
            error = card_.addressError;
            return card_.addressWorks;
        }

    private:
        FakeCards& owner_;
        FakeCard card_;
    };
};

class FakeNetBios : public win::NetBios {
public:
    std::uint8_t enumerateCode = win::nrc::GoodReturn;
    std::vector<std::uint8_t> lanas;
    std::map<std::uint8_t, std::uint8_t> resetCodes;
    std::map<std::uint8_t, std::uint8_t> statusCodes;
    std::map<std::uint8_t, win::AdapterStatus> statuses;
    std::vector<std::uint8_t> resets;

    std::uint8_t enumerate(std::vector<std::uint8_t>& out) override {
        out = lanas;
        return enumerateCode;
    }
    std::uint8_t reset(std::uint8_t lana) override {
        resets.push_back(lana);
        return resetCodes.count(lana) != 0 ? resetCodes[lana] : win::nrc::GoodReturn;
    }
    std::uint8_t adapterStatus(std::uint8_t lana, win::AdapterStatus& status) override {
        status = statuses[lana];
        return statusCodes.count(lana) != 0 ? statusCodes[lana] : win::nrc::GoodReturn;
    }
};

class FakePriority : public win::PriorityControl {
public:
    int process = 0;
    win::ThreadPriority thread{0, 0};
    bool processReadable = true;
    bool threadReadable = true;
    bool raisingAllowed = true;

    bool processPriority(int& nice) override {
        nice = process;
        return processReadable;
    }
    bool setProcessPriority(int nice) override {
        if (nice < process && !raisingAllowed) {
            return false;
        }
        process = nice;
        return true;
    }
    bool threadPriority(win::ThreadPriority& priority) override {
        priority = thread;
        return threadReadable;
    }
    bool setThreadPriority(const win::ThreadPriority& priority) override {
        if (priority.priority > thread.priority && !raisingAllowed) {
            return false;
        }
        thread = priority;
        return true;
    }
    int highestProcessPriority() override { return -20; }
    win::ThreadPriority highestThreadPriority() override { return {1, 99}; }
};

// Real milliseconds, with a note of the priorities in force at each reading.
class WatchingTicks : public win::TickSource {
public:
    explicit WatchingTicks(FakePriority& priority) : priority_(priority) {}
    std::vector<std::uint32_t> scripted;  // when set, these readings are given in turn
    std::vector<int> processAtReading;
    std::vector<int> threadAtReading;

    std::uint32_t tickCount() override {
        processAtReading.push_back(priority_.process);
        threadAtReading.push_back(priority_.thread.priority);
        if (!scripted.empty()) {
            const std::uint32_t value = scripted.front();
            scripted.erase(scripted.begin());
            return value;
        }
        return real_.tickCount();
    }

private:
    FakePriority& priority_;
    win::MonotonicTicks real_;
};
