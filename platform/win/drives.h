#pragma once
// Logical drives as the audit side sees them: letter roots ("C:\"), a type per drive, its space and
// the media types its device supports. The interface lets tests put a fake machine in place.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace win {

// Drive-type codes as callers store them.
enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// Media-type codes of a drive's device (diskette formats by size, then the two catch-alls).
namespace media {
inline constexpr std::uint32_t Unknown = 0;
inline constexpr std::uint32_t F5_1Pt2_512 = 1;
inline constexpr std::uint32_t F3_1Pt44_512 = 2;
inline constexpr std::uint32_t F3_2Pt88_512 = 3;
inline constexpr std::uint32_t F3_720_512 = 5;
inline constexpr std::uint32_t F5_360_512 = 6;
inline constexpr std::uint32_t F5_320_512 = 7;
inline constexpr std::uint32_t F5_180_512 = 9;
inline constexpr std::uint32_t RemovableMedia = 11;
inline constexpr std::uint32_t FixedMedia = 12;
}  // namespace media

struct DriveSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
};

// An opened drive device; closing is the destructor.
class DriveDevice {
public:
    virtual ~DriveDevice() = default;
    // The media types the device supports, best first. False with an errno code on failure.
    virtual bool mediaTypes(std::vector<std::uint32_t>& types, std::uint32_t& error) = 0;
};

class Drives {
public:
    virtual ~Drives() = default;
    // Root names ("C:\") in letter order. False with an errno code when the drives cannot be listed.
    virtual bool rootNames(std::vector<std::string>& roots, std::uint32_t& error) = 0;
    virtual DriveType driveType(const std::string& root) = 0;
    virtual bool space(const std::string& root, DriveSpace& space, std::uint32_t& error) = 0;
    // Null with an errno code when the drive has no device that can be opened.
    virtual std::unique_ptr<DriveDevice> openDevice(const std::string& root, std::uint32_t& error) = 0;
};

}  // namespace win
