#include "agent/hardware_common.h"

#include <cstdio>

#include "agent/numbers.h"
#include "agent/text_rules.h"

namespace agent {

void eachSubkey(const RegistryReader& reg, const std::string& key,
                const std::function<bool(const std::string& subkey)>& visit) {
    std::string name;
    for (std::size_t i = 0; reg.subkey(key, i, name); ++i) {
        if (visit(subkeyPath(key, name))) {
            return;
        }
    }
}

std::string biosDateText(const std::string& date, bool haveName, const std::string& name, bool amiRule) {
    if (!haveName) {
        return cut(date, 20);
    }
    if (amiRule && startsWithNoCase(name, "AMERICA")) {
        return cut("AMI " + trimmed(date), 20);
    }
    return cut(trimmed(cut(name, 7)) + " " + trimmed(date), 20);
}

std::string hexAddress(const std::array<unsigned char, 10>& result, const char* separator) {
    std::string text;
    for (std::size_t i = 4; i < 10; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", result[i]);
        if (i > 4) {
            text += separator;
        }
        text += pair;
    }
    return text;
}

void writeExtendedMemory(const CollectionInput& input, HardwareRecord& record) {
    std::uint64_t total = 0;
    if (input.memoryStatus && input.memoryStatus(total)) {
        record.putNumber("Ext_Mem", static_cast<double>(divideRoundingHalfEven(total, 1000)));
    }
}

}  // namespace agent
