#pragma once
// A read-only registry under HKEY_LOCAL_MACHINE: keys with subkeys and typed values, names matched
// without regard to case. Value data is kept as the system stores it (strings with their final zero).
// Key paths are relative to HKEY_LOCAL_MACHINE, separated by backslashes; a value name is a name,
// not a path, and may itself hold backslashes ("\Device\Video0").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win {

namespace reg_type {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;
inline constexpr std::uint32_t ExpandString = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t MultiString = 7;
}  // namespace reg_type

struct RegistryValue {
    std::string name;  // empty for a key's default value
    std::uint32_t type = reg_type::None;
    std::vector<std::uint8_t> data;

    bool isString() const { return type == reg_type::String || type == reg_type::ExpandString; }
};

bool sameName(std::string_view a, std::string_view b);

// The names of a key path's levels ("A\\B\\C"), empty levels left out; the views point into path.
std::vector<std::string_view> splitKeyPath(std::string_view path);

// How many name comparisons the registries of this process have made: the work a file's reading
// costs, for tests and benchmarks.
std::uint64_t registryNameComparisons();

class RegistryKey {
public:
    explicit RegistryKey(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Subkeys in the order an enumeration gives them: by name, without regard to case.
    const std::vector<std::unique_ptr<RegistryKey>>& subkeys() const { return subkeys_; }
    // Values in the order they were set.
    const std::vector<RegistryValue>& values() const { return values_; }

    const RegistryKey* findSubkey(std::string_view name) const;
    const RegistryValue* findValue(std::string_view name) const;

    // Building: the subkey of that name, made when missing.
    RegistryKey& subkey(std::string_view name);
    // Replaces a value of the same name.
    void setValue(RegistryValue value);

    // Building in bulk (a registry file of a million keys): the subkey of that name when it is the
    // last one added, else a new one, and a value added without looking for one of the same name.
    // Each costs the same whatever the key holds; settle() then orders the subkeys and joins keys and
    // values named twice. No look-up may be made before settle().
    RegistryKey& appendSubkey(std::string_view name);
    // As appendSubkey, but the last `searched` subkeys added are looked through for the name first, so
    // that a file returning again and again to keys it listed before does not make them again. `made`
    // tells whether a new subkey was made.
    RegistryKey& mergeSubkey(std::string_view name, std::size_t searched, bool& made);
    void appendValue(RegistryValue value);
    // Orders the subkeys of this key and of every key below it, and joins those named twice (a key
    // listed twice in a file holds what both listings give it; of a value set twice, the later wins and
    // keeps the place of the first).
    void settle();
    void setString(std::string_view name, std::string_view text);
    void setMultiString(std::string_view name, const std::vector<std::string>& items);
    void setDword(std::string_view name, std::uint32_t number);

private:
    std::string name_;
    std::vector<std::unique_ptr<RegistryKey>> subkeys_;
    std::vector<RegistryValue> values_;
};

class Registry {
public:
    Registry() : root_("HKEY_LOCAL_MACHINE") {}

    RegistryKey& root() { return root_; }
    const RegistryKey& root() const { return root_; }

    // Null when a key on the path is missing. Empty path parts (a trailing backslash) are ignored.
    const RegistryKey* openKey(std::string_view path) const;
    RegistryKey& createKey(std::string_view path);

    // The value's text without its final zero byte, of a value of any type that holds at least one byte.
    bool readString(std::string_view keyPath, std::string_view valueName, std::string& text) const;
    // Item k (0-based) of a list of zero-separated strings.
    bool readMultiStringItem(std::string_view keyPath, std::string_view valueName, std::size_t item,
                             std::string& text) const;
    // Name of subkey number index; false past the last one or when the key is missing.
    bool enumSubkey(std::string_view keyPath, std::size_t index, std::string& name) const;
    // Value number index; false past the last one or when the key is missing.
    bool enumValue(std::string_view keyPath, std::size_t index, RegistryValue& value) const;

private:
    RegistryKey root_;
};

// The bounds a registry file is held to. A real export of a workstation's HKEY_LOCAL_MACHINE (a
// million keys) is some 50 MB, and the agents read no value beyond 4096 bytes.
inline constexpr std::size_t kMaxRegistryFileBytes = 128u << 20;  // 128 MB
inline constexpr std::size_t kMaxRegistryValueBytes = 1u << 20;   // 1 MB of data in one value
inline constexpr std::size_t kMaxRegistryKeyDepth = 512;          // key names on one path
inline constexpr std::size_t kMaxRegistryKeys = 2'000'000;        // keys held, twice a real export's

// REGEDIT4 text: "[HKEY_LOCAL_MACHINE\path]" lines, then "name"="text", "name"=dword:hhhhhhhh,
// "name"=hex:hh,hh,... and "name"=hex(t):hh,... values ("@" for the default value, lines continued
// with a final backslash). Keys of other roots are read past. Null, and a message naming the line,
// when the text is not of this form or goes beyond the bounds above. Reading costs time in
// proportion to the text (and a sort of each key's subkeys when the file does not list them in order).
// `maxKeys` bounds the keys held ("too many keys" past it); a key path that returns to keys already
// read takes them again and counts nothing.
std::unique_ptr<Registry> parseRegedit4(std::string_view text, std::string& error,
                                        std::size_t maxKeys = kMaxRegistryKeys);

// The REGEDIT4 file at `path`, read a piece at a time: the file's text is never held whole. Null, with
// what is wrong in `why`, when it is no plain file (a directory, a FIFO, a device: each refused before
// anything is read from it, and the open never waits), larger than kMaxRegistryFileBytes, or refused
// by parseRegedit4's rules.
std::unique_ptr<Registry> readRegedit4File(const char* path, std::string& why);

}  // namespace win
