#include "agent/bound_library.h"

#include <dlfcn.h>

namespace agent {

void* BoundLibrary::symbol(const char* name) {
    if (!tried_) {
        tried_ = true;
        // The full path keeps the loader from searching anywhere else for a library of that name.
        if (path_.is_absolute()) {
            handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ == nullptr) {
                const char* why = dlerror();
                loadError_ = why != nullptr ? why : "it cannot be loaded";
            }
        } else {
            loadError_ = "its path is not absolute";
        }
    }
    if (handle_ == nullptr) {
        return nullptr;
    }
    const auto known = symbols_.find(name);
    if (known != symbols_.end()) {
        return known->second;
    }
    void* found = dlsym(handle_, name);
    symbols_.emplace(name, found);
    return found;
}

}  // namespace agent
