#include "tests/devprobe/library_binding.h"

#include <dlfcn.h>

namespace {

template <typename Fn>
void bind(void* handle, const char* name, Fn& target, std::string& error) {
    target = reinterpret_cast<Fn>(dlsym(handle, name));
    if (target == nullptr && error.empty()) {
        error = std::string("missing export ") + name;
    }
}

DevprobeLibrary load(const char* path, bool withHooks) {
    DevprobeLibrary library;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        library.error = dlerror();
        return library;
    }
    bind(handle, "DvpDrivesOpen", library.drivesOpen, library.error);
    bind(handle, "DvpDrivesGetType", library.drivesGetType, library.error);
    bind(handle, "DvpDrivesGetSpace", library.drivesGetSpace, library.error);
    bind(handle, "DvpDrivesGetMedia", library.drivesGetMedia, library.error);
    bind(handle, "DvpDrivesClose", library.drivesClose, library.error);
    bind(handle, "DvpNetcardGetInfo", library.netcardGetInfo, library.error);
    bind(handle, "DvpGetAdapterStatus", library.getAdapterStatus, library.error);
    bind(handle, "DvpLoopTime", library.loopTime, library.error);
    if (withHooks) {
        bind(handle, "DvpTestInstallProviders", library.installProviders, library.error);
    }
    return library;
}

}  // namespace

const DevprobeLibrary& shippedLibrary() {
    static const DevprobeLibrary library = load(DEVPROBE_LIBRARY, false);
    return library;
}

const DevprobeLibrary& testLibrary() {
    static const DevprobeLibrary library = load(DEVPROBE_TEST_LIBRARY, true);
    return library;
}

std::string errorTextOf(const std::string& message) {
    return message + std::string(256 - message.size(), ' ');
}
