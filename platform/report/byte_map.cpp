#include "platform/report/byte_map.h"

#include <cstring>
#include <functional>
#include <limits>

#include "platform/report/value.h"

namespace report {
namespace {

std::uint64_t hashOf(std::string_view bytes) {
    return std::uint64_t(std::hash<std::string_view>{}(bytes));
}

std::uint32_t lengthAt(const char* at) {
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

constexpr size_t kHeader = 2 * sizeof(std::uint32_t);

}  // namespace

std::optional<std::string_view> ByteMap::find(std::string_view key) const {
    if (places_.empty())
        return std::nullopt;
    const std::uint64_t hash = hashOf(key);
    const std::uint32_t tag = std::uint32_t(hash >> 32);
    const size_t mask = places_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const std::uint64_t p = places_[i];
        if (p == 0)
            return std::nullopt;
        if (std::uint32_t(p >> 32) != tag)
            continue;
        const char* entry = bytes_.data() + (std::uint32_t(p) - 1);
        const std::uint32_t keyLength = lengthAt(entry);
        if (keyLength == key.size() && std::memcmp(entry + kHeader, key.data(), keyLength) == 0)
            return std::string_view(entry + kHeader + keyLength, lengthAt(entry + sizeof(std::uint32_t)));
    }
}

void ByteMap::add(std::string_view key, std::string_view value) {
    const size_t offset = bytes_.size();
    if (offset + kHeader + key.size() + value.size() >= std::numeric_limits<std::uint32_t>::max())
        throw Error(QStringLiteral("The report's keys take more room than it can hold."));
    // At most half the places taken, so that a lookup finds a free one soon.
    if ((count_ + 1) * 2 > places_.size()) {
        std::vector<std::uint64_t>(std::max<size_t>(16, places_.size() * 2)).swap(places_);
        for (size_t at = 0; at < offset;) {
            const std::uint32_t keyLength = lengthAt(bytes_.data() + at);
            const std::uint32_t valueLength = lengthAt(bytes_.data() + at + sizeof(std::uint32_t));
            place(hashOf(std::string_view(bytes_).substr(at + kHeader, keyLength)), std::uint32_t(at));
            at += kHeader + keyLength + valueLength;
        }
    }
    const std::uint32_t lengths[] = {std::uint32_t(key.size()), std::uint32_t(value.size())};
    bytes_.append(reinterpret_cast<const char*>(lengths), sizeof lengths);
    bytes_.append(key);
    bytes_.append(value);
    place(hashOf(key), std::uint32_t(offset));
    ++count_;
}

void ByteMap::place(std::uint64_t hash, std::uint32_t offset) {
    const size_t mask = places_.size() - 1;
    size_t i = size_t(hash) & mask;
    while (places_[i] != 0)
        i = (i + 1) & mask;
    places_[i] = (hash >> 32 << 32) | (std::uint64_t(offset) + 1);
}

}  // namespace report
