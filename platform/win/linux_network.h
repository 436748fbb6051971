#pragma once
// The machine's real network cards and NetBIOS adapters, read from sysfs and the standard interface
// ioctls. The sysfs root is a parameter so tests can lay out cards of their own.

#include <string>

#include "platform/win/netbios.h"
#include "platform/win/network_cards.h"

namespace win {

class LinuxNetworkCards : public NetworkCards {
public:
    explicit LinuxNetworkCards(std::string sysRoot = "/sys") : sysRoot_(std::move(sysRoot)) {}
    std::unique_ptr<CardDevice> open(const std::string& name, std::uint32_t& error) override;

private:
    std::string sysRoot_;
};

// The adapters are the physical interfaces (those backed by a device) with an Ethernet or token-ring
// link, numbered in the order of their interface index.
class LinuxNetBios : public NetBios {
public:
    explicit LinuxNetBios(std::string sysRoot = "/sys") : sysRoot_(std::move(sysRoot)) {}
    std::uint8_t enumerate(std::vector<std::uint8_t>& lanas) override;
    std::uint8_t reset(std::uint8_t lana) override;
    std::uint8_t adapterStatus(std::uint8_t lana, AdapterStatus& status) override;

private:
    bool adapters(std::vector<AdapterStatus>& found) const;

    std::string sysRoot_;
};

}  // namespace win
