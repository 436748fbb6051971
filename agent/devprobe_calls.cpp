#include "agent/devprobe_calls.h"

#include <cstring>

#include "devprobe/devprobe.h"

namespace agent {

std::optional<std::int32_t> DevprobeCalls::loopTime(std::uint32_t& milliseconds) {
    const auto fn = library_.function<DvpLoopTimeFn>("DvpLoopTime");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), &milliseconds);
}

std::optional<std::int32_t> DevprobeCalls::drivesOpen(std::uint32_t& handle, std::uint32_t& count) {
    const auto fn = library_.function<DvpDrivesOpenFn>("DvpDrivesOpen");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), &handle, &count);
}

std::optional<std::int32_t> DevprobeCalls::drivesGetType(std::uint32_t handle, std::uint32_t position,
                                                         std::string& root, std::uint32_t& type) {
    const auto fn = library_.function<DvpDrivesGetTypeFn>("DvpDrivesGetType");
    if (fn == nullptr) {
        return std::nullopt;
    }
    std::array<char, 256> name;
    name.fill(' ');
    const std::int32_t result =
        fn(errorText_.data(), handle, position, name.data(), static_cast<std::int32_t>(name.size()), &type);
    if (result == 0) {
        std::size_t length = name.size();
        while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\0')) {
            --length;
        }
        root.assign(name.data(), length);
    }
    return result;
}

std::optional<std::int32_t> DevprobeCalls::drivesGetSpace(std::uint32_t handle, std::uint32_t position,
                                                          std::uint64_t& totalBytes,
                                                          std::uint64_t& freeBytes) {
    const auto fn = library_.function<DvpDrivesGetSpaceFn>("DvpDrivesGetSpace");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), handle, position, &totalBytes, &freeBytes);
}

std::optional<std::int32_t> DevprobeCalls::drivesGetMedia(std::uint32_t handle, std::uint32_t position,
                                                          std::uint32_t mediaPosition,
                                                          std::uint32_t& mediaType) {
    const auto fn = library_.function<DvpDrivesGetMediaFn>("DvpDrivesGetMedia");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), handle, position, mediaPosition, &mediaType);
}

std::optional<std::int32_t> DevprobeCalls::drivesClose(std::uint32_t handle) {
    const auto fn = library_.function<DvpDrivesCloseFn>("DvpDrivesClose");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), handle);
}

std::optional<std::int32_t> DevprobeCalls::netcardGetInfo(const std::string& card,
                                                          std::array<unsigned char, 10>& result) {
    const auto fn = library_.function<DvpNetcardGetInfoFn>("DvpNetcardGetInfo");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), card.c_str(), result.data());
}

std::optional<std::int32_t> DevprobeCalls::getAdapterStatus(std::uint32_t lana,
                                                            std::array<unsigned char, 10>& result) {
    const auto fn = library_.function<DvpGetAdapterStatusFn>("DvpGetAdapterStatus");
    if (fn == nullptr) {
        return std::nullopt;
    }
    return fn(errorText_.data(), lana, result.data());
}

}  // namespace agent
