#pragma once
// Network cards addressed by interface name: the medium they run on and their permanent address.
// The interface lets tests put fake cards in place.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

// Medium codes as callers store them.
namespace medium {
inline constexpr std::uint32_t Ethernet = 0;   // 802.3
inline constexpr std::uint32_t TokenRing = 1;  // 802.5
inline constexpr std::uint32_t Fddi = 2;
inline constexpr std::uint32_t Wan = 3;
inline constexpr std::uint32_t LocalTalk = 4;
inline constexpr std::uint32_t ArcnetRaw = 6;
inline constexpr std::uint32_t Atm = 8;
inline constexpr std::uint32_t Irda = 10;
inline constexpr std::uint32_t Ieee1394 = 13;
inline constexpr std::uint32_t InfiniBand = 14;
inline constexpr std::uint32_t Tunnel = 15;
inline constexpr std::uint32_t Loopback = 17;
}  // namespace medium

// An opened card; closing is the destructor. Each query gives false and an errno code on failure.
class CardDevice {
public:
    virtual ~CardDevice() = default;
    virtual bool mediumInUse(std::uint32_t& medium, std::uint32_t& error) = 0;
    // Proof that the driver answers statistics queries for the medium; the answer is not kept.
    virtual bool answersStatistics(std::uint32_t medium, std::uint32_t& error) = 0;
    virtual bool permanentAddress(std::uint32_t medium, std::vector<std::uint8_t>& address,
                                  std::uint32_t& error) = 0;
};

class NetworkCards {
public:
    virtual ~NetworkCards() = default;
    // The caller has checked that name is a plain interface name.
    virtual std::unique_ptr<CardDevice> open(const std::string& name, std::uint32_t& error) = 0;
};

// A name the kernel would accept for an interface: 1 to 15 bytes, not "." or "..", and no '/',
// ':' or white space. Anything else never reaches the file system.
bool isPlainInterfaceName(const std::string& name);

// The medium code for a kernel link type (ARPHRD_*); false for a link type without one.
bool mediumForLinkType(unsigned linkType, std::uint32_t& medium);

// "00:a0:24:1b:2c:3d" (any case) to bytes; false for anything else.
bool parseHardwareAddress(const std::string& text, std::vector<std::uint8_t>& bytes);

}  // namespace win
