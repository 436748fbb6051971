#pragma once
// The registry helpers both agents read the workstation's registry with (HKEY_LOCAL_MACHINE,
// read-only). Key paths may carry a trailing backslash; names match without regard to case.

#include <cstddef>
#include <string>
#include <string_view>

namespace win {
class Registry;
}

namespace agent {

// Joins a key path and a subkey with one backslash between.
std::string subkeyPath(std::string_view key, std::string_view subkey);

class RegistryReader {
public:
    // A null registry reads as an empty one.
    explicit RegistryReader(const win::Registry* registry) : registry_(registry) {}

    // ReadRegString: the value's text up to its first zero byte (of a list value, its first item);
    // false when the value is missing, empty, not of a string type, or larger than the 4096 bytes the
    // agents read. The text is empty on failure.
    bool readString(std::string_view key, std::string_view value, std::string& text) const;
    // ReadRegMultiStringItem: item k (0-based) of a list value of at most 4095 bytes (a plain string
    // is a list of one); false for a value of another type.
    bool readMultiStringItem(std::string_view key, std::string_view value, std::size_t item,
                             std::string& text) const;
    // EnumRegSubkey: the name of subkey number index; false past the last.
    bool subkey(std::string_view key, std::size_t index, std::string& name) const;
    // EnumRegValue: value number index as name and text; the first value that is not a string ends
    // the walk as the end of the list does.
    bool stringValue(std::string_view key, std::size_t index, std::string& name, std::string& text) const;

private:
    const win::Registry* registry_;
};

}  // namespace agent
