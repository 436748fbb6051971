#include "devprobe/providers.h"

#include "platform/win/linux_drives.h"
#include "platform/win/linux_network.h"

namespace devprobe {

namespace {

Providers machineProviders() {
    static win::LinuxDrives drives;
    static win::LinuxNetworkCards cards;
    static win::LinuxNetBios netbios;
    static win::LinuxPriority priority;
    static win::MonotonicTicks ticks;
    return Providers{&drives, &cards, &netbios, &priority, &ticks};
}

Providers& installed() {
    static Providers current = machineProviders();
    return current;
}

}  // namespace

Providers providers() {
    return installed();
}

void installProviders(const Providers& replacement) {
    const Providers machine = machineProviders();
    Providers& current = installed();
    current.drives = replacement.drives != nullptr ? replacement.drives : machine.drives;
    current.cards = replacement.cards != nullptr ? replacement.cards : machine.cards;
    current.netbios = replacement.netbios != nullptr ? replacement.netbios : machine.netbios;
    current.priority = replacement.priority != nullptr ? replacement.priority : machine.priority;
    current.ticks = replacement.ticks != nullptr ? replacement.ticks : machine.ticks;
}

}  // namespace devprobe
