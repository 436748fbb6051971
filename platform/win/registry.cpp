#include "platform/win/registry.h"

#include <algorithm>
#include <cctype>

namespace win {

namespace {

char fold(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool nameLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return fold(x) < fold(y); });
}

std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

const RegistryKey* RegistryKey::findSubkey(std::string_view name) const {
    for (const auto& key : subkeys_) {
        if (sameName(key->name(), name)) {
            return key.get();
        }
    }
    return nullptr;
}

const RegistryValue* RegistryKey::findValue(std::string_view name) const {
    for (const auto& value : values_) {
        if (sameName(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

RegistryKey& RegistryKey::subkey(std::string_view name) {
    for (auto& key : subkeys_) {
        if (sameName(key->name(), name)) {
            return *key;
        }
    }
    const auto at =
        std::find_if(subkeys_.begin(), subkeys_.end(),
                     [&](const std::unique_ptr<RegistryKey>& key) { return nameLess(name, key->name()); });
    return **subkeys_.insert(at, std::make_unique<RegistryKey>(std::string(name)));
}

void RegistryKey::setValue(RegistryValue value) {
    for (auto& existing : values_) {
        if (sameName(existing.name, value.name)) {
            existing = std::move(value);
            return;
        }
    }
    values_.push_back(std::move(value));
}

void RegistryKey::setString(std::string_view name, std::string_view text) {
    auto data = bytesOf(text);
    data.push_back(0);
    setValue(RegistryValue{std::string(name), reg_type::String, std::move(data)});
}

void RegistryKey::setMultiString(std::string_view name, const std::vector<std::string>& items) {
    std::vector<std::uint8_t> data;
    for (const auto& item : items) {
        data.insert(data.end(), item.begin(), item.end());
        data.push_back(0);
    }
    data.push_back(0);
    setValue(RegistryValue{std::string(name), reg_type::MultiString, std::move(data)});
}

void RegistryKey::setDword(std::string_view name, std::uint32_t number) {
    std::vector<std::uint8_t> data(4);
    for (int i = 0; i < 4; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    }
    setValue(RegistryValue{std::string(name), reg_type::Dword, std::move(data)});
}

const RegistryKey* Registry::openKey(std::string_view path) const {
    const RegistryKey* key = &root_;
    for (const auto part : splitPath(path)) {
        key = key->findSubkey(part);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey& Registry::createKey(std::string_view path) {
    RegistryKey* key = &root_;
    for (const auto part : splitPath(path)) {
        key = &key->subkey(part);
    }
    return *key;
}

bool Registry::readString(std::string_view keyPath, std::string_view valueName, std::string& text) const {
    text.clear();
    const RegistryKey* key = openKey(keyPath);
    const RegistryValue* value = key != nullptr ? key->findValue(valueName) : nullptr;
    if (value == nullptr || value->data.empty()) {
        return false;
    }
    text.assign(value->data.begin(), value->data.end());
    if (text.back() == '\0') {
        text.pop_back();
    }
    return true;
}

bool Registry::readMultiStringItem(std::string_view keyPath, std::string_view valueName, std::size_t item,
                                   std::string& text) const {
    text.clear();
    const RegistryKey* key = openKey(keyPath);
    const RegistryValue* value = key != nullptr ? key->findValue(valueName) : nullptr;
    if (value == nullptr) {
        return false;
    }
    // Items end with a zero each; an empty item ends the list.
    std::size_t start = 0;
    std::size_t index = 0;
    const auto& data = value->data;
    while (start < data.size()) {
        std::size_t end = start;
        while (end < data.size() && data[end] != 0) {
            ++end;
        }
        if (end == start) {
            return false;
        }
        if (index == item) {
            text.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(end));
            return true;
        }
        ++index;
        start = end + 1;
    }
    return false;
}

bool Registry::enumSubkey(std::string_view keyPath, std::size_t index, std::string& name) const {
    name.clear();
    const RegistryKey* key = openKey(keyPath);
    if (key == nullptr || index >= key->subkeys().size()) {
        return false;
    }
    name = key->subkeys()[index]->name();
    return true;
}

bool Registry::enumValue(std::string_view keyPath, std::size_t index, RegistryValue& value) const {
    const RegistryKey* key = openKey(keyPath);
    if (key == nullptr || index >= key->values().size()) {
        return false;
    }
    value = key->values()[index];
    return true;
}

}  // namespace win
