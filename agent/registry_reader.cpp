#include "agent/registry_reader.h"

#include "agent/code_page.h"
#include "platform/win/registry.h"

namespace agent {

namespace {

constexpr std::size_t kValueBuffer = 4096;

std::string upToZero(const std::vector<std::uint8_t>& data) {
    std::string text(data.begin(), data.end());
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

}  // namespace

std::string subkeyPath(std::string_view key, std::string_view subkey) {
    std::string path(key);
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    if (!path.empty()) {
        path += '\\';
    }
    path += subkey;
    return path;
}

bool RegistryReader::readString(std::string_view key, std::string_view value, std::string& text) const {
    text.clear();
    const win::RegistryKey* k = registry_ != nullptr ? registry_->openKey(key) : nullptr;
    const win::RegistryValue* v = k != nullptr ? k->findValue(value) : nullptr;
    // Binary data and numbers are no text: read as one they would carry raw bytes into the record.
    if (v == nullptr || !(v->isString() || v->type == win::reg_type::MultiString) || v->data.empty() ||
        v->data.size() > kValueBuffer) {
        return false;
    }
    text = registryTextToTableCodePage(upToZero(v->data));
    return true;
}

bool RegistryReader::readMultiStringItem(std::string_view key, std::string_view value, std::size_t item,
                                         std::string& text) const {
    text.clear();
    const win::RegistryKey* k = registry_ != nullptr ? registry_->openKey(key) : nullptr;
    const win::RegistryValue* v = k != nullptr ? k->findValue(value) : nullptr;
    if (v == nullptr || !(v->isString() || v->type == win::reg_type::MultiString) ||
        v->data.size() >= kValueBuffer) {
        return false;
    }
    if (!registry_->readMultiStringItem(key, value, item, text)) {
        return false;
    }
    text = registryTextToTableCodePage(std::move(text));
    return true;
}

bool RegistryReader::subkey(std::string_view key, std::size_t index, std::string& name) const {
    name.clear();
    return registry_ != nullptr && registry_->enumSubkey(key, index, name);
}

bool RegistryReader::stringValue(std::string_view key, std::size_t index, std::string& name,
                                 std::string& text) const {
    name.clear();
    text.clear();
    win::RegistryValue value;
    if (registry_ == nullptr || !registry_->enumValue(key, index, value) || !value.isString()) {
        return false;
    }
    name = value.name;
    text = registryTextToTableCodePage(upToZero(value.data));
    return true;
}

}  // namespace agent
