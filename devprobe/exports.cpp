// The eight exports. Each checks its arguments, works through the installed providers and never lets
// an exception reach its C caller.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "devprobe/devprobe.h"
#include "devprobe/drive_lists.h"
#include "devprobe/error_text.h"
#include "devprobe/loop_time.h"
#include "devprobe/providers.h"

namespace {

using devprobe::driveLists;
using devprobe::providers;
using devprobe::writeErrorText;

// Room for the zero-separated root names of one list, as the callers were built for.
constexpr std::size_t driveStringsRoom = 1023;
// Longest root name for which a device can be named.
constexpr std::size_t longestDeviceRoot = 95;

template <typename Body>
std::int32_t guarded(std::int32_t failure, Body body) {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

void putU32(unsigned char* out, std::uint32_t value) {
    std::memcpy(out, &value, sizeof(value));
}

}  // namespace

extern "C" {

DVP_EXPORT int32_t DvpDrivesOpen(char* errorText, uint32_t* listHandle, uint32_t* driveCount) {
    if (errorText == nullptr || listHandle == nullptr || driveCount == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        std::vector<std::string> roots;
        std::uint32_t error = 0;
        if (!providers().drives->rootNames(roots, error) || roots.empty()) {
            writeErrorText(errorText, "GetLogicalDriveStrings rc=%lu", static_cast<unsigned long>(error));
            return 1;
        }
        std::size_t needed = 0;
        for (const auto& root : roots) {
            // An empty name would end the list early, so a list holding one cannot be handed out.
            if (root.empty()) {
                writeErrorText(errorText, "GetLogicalDriveStrings rc=%lu", 0ul);
                return 1;
            }
            needed += root.size() + 1;
        }
        if (needed > driveStringsRoom) {
            writeErrorText(errorText, "DEVPROBE - DRIVESTRINGSIZE too smal");
            return 1;
        }
        const auto count = static_cast<std::uint32_t>(roots.size());
        *listHandle = driveLists().add(std::move(roots));
        *driveCount = count;
        return 0;
    });
}

DVP_EXPORT int32_t DvpDrivesGetType(char*, uint32_t listHandle, uint32_t drivePosition, char* nameBuffer,
                                    int32_t nameBufferLength, uint32_t* driveType) {
    if (nameBuffer == nullptr || nameBufferLength < 1 || driveType == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        const auto root = driveLists().root(listHandle, drivePosition);
        if (!root) {
            return 1;
        }
        *driveType = static_cast<std::uint32_t>(providers().drives->driveType(*root));
        // The caller's fixed-length text: the name, then blanks to the full length, no zero.
        const auto length = static_cast<std::size_t>(nameBufferLength);
        const std::size_t copied = root->size() < length - 1 ? root->size() : length - 1;
        std::memcpy(nameBuffer, root->data(), copied);
        std::memset(nameBuffer + copied, ' ', length - copied);
        return 0;
    });
}

DVP_EXPORT int32_t DvpDrivesGetSpace(char* errorText, uint32_t listHandle, uint32_t drivePosition,
                                     uint64_t* totalBytes, uint64_t* freeBytes) {
    if (errorText == nullptr || totalBytes == nullptr || freeBytes == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        if (!driveLists().contains(listHandle)) {
            return 1;
        }
        const auto root = driveLists().root(listHandle, drivePosition);
        if (!root) {
            return -1;
        }
        win::DriveSpace space;
        std::uint32_t error = 0;
        if (!providers().drives->space(*root, space, error)) {
            writeErrorText(errorText, "GetDiskFreeSpace rc=%lu", static_cast<unsigned long>(error));
            return 1;
        }
        *totalBytes = space.totalBytes;
        *freeBytes = space.freeBytes;
        return 0;
    });
}

DVP_EXPORT int32_t DvpDrivesGetMedia(char* errorText, uint32_t listHandle, uint32_t drivePosition,
                                     uint32_t mediaPosition, uint32_t* mediaType) {
    if (errorText == nullptr || mediaType == nullptr) {
        return -1;
    }
    return guarded(-1, [&]() -> std::int32_t {
        if (!driveLists().contains(listHandle)) {
            return 1;
        }
        const auto root = driveLists().root(listHandle, drivePosition);
        if (!root || root->size() > longestDeviceRoot) {
            return -1;
        }
        std::uint32_t error = 0;
        // The device is closed when it goes out of scope, on every path.
        const auto device = providers().drives->openDevice(*root, error);
        if (!device) {
            writeErrorText(errorText, "CreateFile rc=%lu", static_cast<unsigned long>(error));
            return -1;
        }
        std::vector<std::uint32_t> types;
        if (!device->mediaTypes(types, error)) {
            writeErrorText(errorText, "DeviceIoControl(IOCTL_DISK_GET_MEDIA_TYPES) rc=%lu",
                           static_cast<unsigned long>(error));
            return -1;
        }
        if (mediaPosition >= types.size()) {
            writeErrorText(errorText, "MediaIndex out of range");
            return -1;
        }
        *mediaType = types[mediaPosition];
        return 0;
    });
}

DVP_EXPORT int32_t DvpDrivesClose(char*, uint32_t listHandle) {
    return guarded(1, [&]() -> std::int32_t { return driveLists().remove(listHandle) ? 0 : 1; });
}

DVP_EXPORT int32_t DvpNetcardGetInfo(char* errorText, const char* cardName, unsigned char* result) {
    if (errorText == nullptr || cardName == nullptr || result == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        // Reads no further than one byte past the longest interface name.
        const std::size_t length = strnlen(cardName, 16);
        const std::string name(cardName, length);
        if (!win::isPlainInterfaceName(name)) {
            // The look-up of the name as a device is where such a name fails.
            writeErrorText(errorText, "QueryDosDevice rc=%lu", static_cast<unsigned long>(EINVAL));
            return 1;
        }
        std::uint32_t error = 0;
        const auto card = providers().cards->open(name, error);
        if (!card) {
            writeErrorText(errorText, "CreateFile rc=%lu", static_cast<unsigned long>(error));
            return 1;
        }
        std::uint32_t medium = 0;
        if (!card->mediumInUse(medium, error)) {
            writeErrorText(errorText, "DeviceIoControl(MEDIA_IN_USE) rc=%lu",
                           static_cast<unsigned long>(error));
            return 1;
        }
        putU32(result, medium);
        if (medium > win::medium::Wan) {
            return 0;  // no address query is defined for other media
        }
        if (!card->answersStatistics(medium, error)) {
            writeErrorText(errorText, "DeviceIoControl(TEST) rc=%lu", static_cast<unsigned long>(error));
            return 1;
        }
        std::vector<std::uint8_t> address;
        if (!card->permanentAddress(medium, address, error)) {
            writeErrorText(errorText, "DeviceIoControl(ADDRESS) rc=%lu", static_cast<unsigned long>(error));
            return 1;
        }
        if (address.size() != 6) {
            writeErrorText(errorText, "Unexpected address size, bytes=%lu",
                           static_cast<unsigned long>(address.size()));
            return 1;
        }
        std::memcpy(result + 4, address.data(), 6);
        return 0;
    });
}

DVP_EXPORT int32_t DvpGetAdapterStatus(char* errorText, uint32_t lanaPosition, unsigned char* result) {
    if (errorText == nullptr || result == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        win::NetBios& netbios = *providers().netbios;
        std::vector<std::uint8_t> lanas;
        if (const auto rc = netbios.enumerate(lanas); rc != win::nrc::GoodReturn) {
            writeErrorText(errorText, "NetBios(NCBENUM) rc=0x%x", static_cast<unsigned>(rc));
            return 1;
        }
        if (lanaPosition >= lanas.size()) {
            return -1;
        }
        const std::uint8_t lana = lanas[lanaPosition];
        if (const auto rc = netbios.reset(lana); rc != win::nrc::GoodReturn) {
            writeErrorText(errorText, "NetBios(NCBRESET) rc=0x%x", static_cast<unsigned>(rc));
            return 1;
        }
        win::AdapterStatus status;
        if (const auto rc = netbios.adapterStatus(lana, status); rc != win::nrc::GoodReturn) {
            writeErrorText(errorText, "NetBios(NCBASTAT) rc=0x%x", static_cast<unsigned>(rc));
            return 1;
        }
        std::uint32_t kind = 0;
        if (status.adapterType == win::adapter_type::TokenRing) {
            kind = 1;
        } else if (status.adapterType != win::adapter_type::Ethernet) {
            return 1;
        }
        putU32(result, kind);
        std::memcpy(result + 4, status.address.data(), status.address.size());
        return 0;
    });
}

DVP_EXPORT int32_t DvpLoopTime(char*, uint32_t* milliseconds) {
    if (milliseconds == nullptr) {
        return 1;
    }
    return guarded(1, [&]() -> std::int32_t {
        const devprobe::Providers p = providers();
        *milliseconds = devprobe::measureLoop(*p.priority, *p.ticks);
        return 0;
    });
}

}  // extern "C"
