#include "platform/win/registry.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace win {

namespace {

char fold(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::atomic<std::uint64_t> comparisons{0};  // readers on several threads may count at once

bool nameLess(std::string_view a, std::string_view b) {
    comparisons.fetch_add(1, std::memory_order_relaxed);
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return fold(x) < fold(y); });
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<std::string_view> splitKeyPath(std::string_view path) {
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

std::uint64_t registryNameComparisons() {
    return comparisons.load(std::memory_order_relaxed);
}

bool sameName(std::string_view a, std::string_view b) {
    comparisons.fetch_add(1, std::memory_order_relaxed);
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

const RegistryKey* RegistryKey::findSubkey(std::string_view name) const {
    const auto at = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                                     [](const std::unique_ptr<RegistryKey>& key, std::string_view wanted) {
                                         return nameLess(key->name(), wanted);
                                     });
    return at != subkeys_.end() && sameName((*at)->name(), name) ? at->get() : nullptr;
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
    const auto at = std::lower_bound(subkeys_.begin(), subkeys_.end(), name,
                                     [](const std::unique_ptr<RegistryKey>& key, std::string_view wanted) {
                                         return nameLess(key->name(), wanted);
                                     });
    if (at != subkeys_.end() && sameName((*at)->name(), name)) {
        return **at;
    }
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

RegistryKey& RegistryKey::appendSubkey(std::string_view name) {
    if (!subkeys_.empty() && sameName(subkeys_.back()->name(), name)) {
        return *subkeys_.back();
    }
    subkeys_.push_back(std::make_unique<RegistryKey>(std::string(name)));
    return *subkeys_.back();
}

RegistryKey& RegistryKey::mergeSubkey(std::string_view name, std::size_t searched, bool& made) {
    made = false;
    const std::size_t first = subkeys_.size() > searched ? subkeys_.size() - searched : 0;
    for (std::size_t i = subkeys_.size(); i > first; --i) {
        if (sameName(subkeys_[i - 1]->name(), name)) {
            return *subkeys_[i - 1];
        }
    }
    made = true;
    subkeys_.push_back(std::make_unique<RegistryKey>(std::string(name)));
    return *subkeys_.back();
}

void RegistryKey::appendValue(RegistryValue value) {
    values_.push_back(std::move(value));
}

void RegistryKey::settle() {
    if (values_.size() > 1) {
        // Of values named alike the first place and the last data count.
        std::vector<std::size_t> order(values_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
            return nameLess(values_[a].name, values_[b].name);
        });
        std::vector<bool> dropped(values_.size(), false);
        bool anyDropped = false;
        for (std::size_t i = 0; i + 1 < order.size();) {
            std::size_t end = i + 1;
            while (end < order.size() && sameName(values_[order[i]].name, values_[order[end]].name)) {
                ++end;
            }
            if (end - i > 1) {
                values_[order[i]] = std::move(values_[order[end - 1]]);
                for (std::size_t j = i + 1; j < end; ++j) {
                    dropped[order[j]] = true;
                }
                anyDropped = true;
            }
            i = end;
        }
        if (anyDropped) {
            std::size_t kept = 0;
            for (std::size_t i = 0; i < values_.size(); ++i) {
                if (!dropped[i]) {
                    if (kept != i) {
                        values_[kept] = std::move(values_[i]);
                    }
                    ++kept;
                }
            }
            values_.resize(kept);
        }
    }
    const auto less = [](const std::unique_ptr<RegistryKey>& a, const std::unique_ptr<RegistryKey>& b) {
        return nameLess(a->name(), b->name());
    };
    if (!std::is_sorted(subkeys_.begin(), subkeys_.end(), less)) {
        std::stable_sort(subkeys_.begin(), subkeys_.end(), less);
    }
    // A key listed twice: the later listing's values and subkeys join the first's.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < subkeys_.size(); ++i) {
        if (kept > 0 && sameName(subkeys_[kept - 1]->name(), subkeys_[i]->name())) {
            RegistryKey& into = *subkeys_[kept - 1];
            for (auto& value : subkeys_[i]->values_) {
                into.values_.push_back(std::move(value));
            }
            for (auto& key : subkeys_[i]->subkeys_) {
                into.subkeys_.push_back(std::move(key));
            }
            subkeys_[i].reset();
        } else {
            if (kept != i) {
                subkeys_[kept] = std::move(subkeys_[i]);
            }
            ++kept;
        }
    }
    subkeys_.resize(kept);
    for (auto& key : subkeys_) {
        key->settle();
    }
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
    for (const auto part : splitKeyPath(path)) {
        key = key->findSubkey(part);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

RegistryKey& Registry::createKey(std::string_view path) {
    RegistryKey* key = &root_;
    for (const auto part : splitKeyPath(path)) {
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
