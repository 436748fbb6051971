#pragma once
// The facilities the exports work through. The library uses the machine's own unless a test build
// installs others.

#include "platform/win/drives.h"
#include "platform/win/netbios.h"
#include "platform/win/network_cards.h"
#include "platform/win/priority.h"

namespace devprobe {

struct Providers {
    win::Drives* drives = nullptr;
    win::NetworkCards* cards = nullptr;
    win::NetBios* netbios = nullptr;
    win::PriorityControl* priority = nullptr;
    win::TickSource* ticks = nullptr;
};

// Every member set.
Providers providers();

// Members left null go back to the machine's own. Not for use while exports run.
void installProviders(const Providers& replacement);

}  // namespace devprobe
