#pragma once
// The engine's sx_ functions as the agent calls them. A call that cannot be made (library or function
// missing) counts as a failed call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "agent/bound_library.h"

namespace agent {

inline constexpr const char* kSxFileName = "libvksx.so";

class SxCalls {
public:
    explicit SxCalls(const std::filesystem::path& agentDirectory) : library_(agentDirectory / kSxFileName) {}

    void errorLevel(int level);
    void closeAll();
    // Opens read-only (mode 1) or read and write (mode 0), FoxPro layout. False when it fails.
    bool use(const std::filesystem::path& table, const char* alias, int mode);
    std::optional<std::string> getDateString(const char* field);
    std::optional<std::int32_t> getInteger(const char* field);
    std::optional<bool> getLogical(const char* field);
    std::optional<std::string> getString(const char* field);
    bool appendBlank();
    bool replaceText(const char* field, const std::string& text);
    bool replaceDate(const char* field, const std::string& dateText);
    bool putNumber(const char* field, double number);
    bool commit();

    // Why use() refused `table`: the engine library that cannot be loaded, or the table's own fault
    // ("header length exceeds the file size"), which the engine keeps to itself.
    std::string whyNotOpened(const std::filesystem::path& table);
    // Tries to load the library: false when it cannot be, with loadError() telling why.
    bool available();
    const std::filesystem::path& path() const { return library_.path(); }
    const std::string& loadError() const { return library_.loadError(); }

private:
    BoundLibrary library_;
};

}  // namespace agent
