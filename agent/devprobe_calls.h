#pragma once
// The probe library's exports as the agent calls them: each gives nullopt when the call cannot be made
// (library or export missing), else the export's result. One error text serves every call, as the
// agents keep it; it is never shown.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/bound_library.h"

namespace agent {

inline constexpr const char* kDevprobeFileName = "libdevprobe.so";

class DevprobeCalls {
public:
    explicit DevprobeCalls(const std::filesystem::path& agentDirectory)
        : library_(agentDirectory / kDevprobeFileName) {}

    std::optional<std::int32_t> loopTime(std::uint32_t& milliseconds);
    std::optional<std::int32_t> drivesOpen(std::uint32_t& handle, std::uint32_t& count);
    // root: the name buffer with its blank padding removed.
    std::optional<std::int32_t> drivesGetType(std::uint32_t handle, std::uint32_t position, std::string& root,
                                              std::uint32_t& type);
    std::optional<std::int32_t> drivesGetSpace(std::uint32_t handle, std::uint32_t position,
                                               std::uint64_t& totalBytes, std::uint64_t& freeBytes);
    std::optional<std::int32_t> drivesGetMedia(std::uint32_t handle, std::uint32_t position,
                                               std::uint32_t mediaPosition, std::uint32_t& mediaType);
    std::optional<std::int32_t> drivesClose(std::uint32_t handle);
    // result: medium (machine order) then the 6 address bytes.
    std::optional<std::int32_t> netcardGetInfo(const std::string& card,
                                               std::array<unsigned char, 10>& result);
    std::optional<std::int32_t> getAdapterStatus(std::uint32_t lana, std::array<unsigned char, 10>& result);

    const std::filesystem::path& path() const { return library_.path(); }
    bool unavailable() const { return library_.unavailable(); }

private:
    BoundLibrary library_;
    std::array<char, 257> errorText_{};  // 256 characters and room for a terminating zero
};

}  // namespace agent
