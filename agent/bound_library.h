#pragma once
// A shared library of the agent's own directory, loaded by its full path at the first call that needs
// it (never through the loader's search path), and its functions looked up by name once each.

#include <filesystem>
#include <map>
#include <string>

namespace agent {

class BoundLibrary {
public:
    explicit BoundLibrary(std::filesystem::path path) : path_(std::move(path)) {}
    BoundLibrary(const BoundLibrary&) = delete;
    BoundLibrary& operator=(const BoundLibrary&) = delete;

    // Null when the library cannot be loaded or lacks the name; only that one call then fails.
    void* symbol(const char* name);

    template <typename Fn>
    Fn function(const char* name) {
        return reinterpret_cast<Fn>(symbol(name));
    }

    const std::filesystem::path& path() const { return path_; }
    // True once loading was tried and failed.
    bool unavailable() const { return tried_ && handle_ == nullptr; }
    // Why the library could not be loaded (the loader's own words); empty while it could.
    const std::string& loadError() const { return loadError_; }

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    bool tried_ = false;
    std::string loadError_;
    std::map<std::string, void*> symbols_;
};

}  // namespace agent
