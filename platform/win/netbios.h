#pragma once
// The adapter-status part of NetBIOS: the adapters are the machine's physical network interfaces,
// numbered 0, 1, ... in a stable order. Return codes are NetBIOS return codes (0 = good).

#include <array>
#include <cstdint>
#include <vector>

namespace win {

namespace nrc {
inline constexpr std::uint8_t GoodReturn = 0x00;
inline constexpr std::uint8_t InvalidAdapter = 0x23;  // no adapter with that number
inline constexpr std::uint8_t SystemError = 0x40;
}  // namespace nrc

namespace adapter_type {
inline constexpr std::uint8_t Ethernet = 0xFE;
inline constexpr std::uint8_t TokenRing = 0xFF;
}  // namespace adapter_type

struct AdapterStatus {
    std::uint8_t adapterType = 0;
    std::array<std::uint8_t, 6> address{};
};

class NetBios {
public:
    virtual ~NetBios() = default;
    virtual std::uint8_t enumerate(std::vector<std::uint8_t>& lanas) = 0;
    virtual std::uint8_t reset(std::uint8_t lana) = 0;
    virtual std::uint8_t adapterStatus(std::uint8_t lana, AdapterStatus& status) = 0;
};

}  // namespace win
