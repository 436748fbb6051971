#pragma once
// Helpers both hardware collections share.

#include <array>
#include <functional>
#include <string>

#include "agent/hardware_collection.h"
#include "agent/registry_reader.h"

namespace agent {

// Calls `visit` with the path of each subkey of `key`, in index order, until it answers true.
void eachSubkey(const RegistryReader& reg, const std::string& key,
                const std::function<bool(const std::string& subkey)>& visit);

// The BIOS text: the date alone without a name; otherwise the name's first 7 characters trimmed, a
// blank and the trimmed date ("AMI " and the date for a name beginning with "AMERICA" where
// `amiRule`). Cut to 20.
std::string biosDateText(const std::string& date, bool haveName, const std::string& name, bool amiRule);

// The 6 address bytes behind the 4-byte kind or medium of a probe result, as upper-case hexadecimal
// pairs joined by `separator`.
std::string hexAddress(const std::array<unsigned char, 10>& result, const char* separator);

// Ext_Mem: total physical memory in bytes / 1000, halves to even; not written when the system
// does not tell.
void writeExtendedMemory(const CollectionInput& input, HardwareRecord& record);

void collectHardware95(const CollectionInput& input, HardwareRecord& record);
void collectHardwareNT(const CollectionInput& input, HardwareRecord& record);
void collectNetCardsNT(const CollectionInput& input, HardwareRecord& record);

}  // namespace agent
