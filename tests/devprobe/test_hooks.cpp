// Test builds only: lets a test program put fake providers behind the exports.
#include "devprobe/providers.h"

extern "C" __attribute__((visibility("default"))) void DvpTestInstallProviders(
    const devprobe::Providers* fakes) {
    devprobe::installProviders(fakes != nullptr ? *fakes : devprobe::Providers{});
}
