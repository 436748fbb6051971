// Reads registry export text (REGEDIT4) into a registry, a line at a time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/win/registry.h"

namespace win {

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A quoted text starting at pos (on the opening quote); pos ends after the closing quote.
bool quoted(std::string_view text, std::size_t& pos, std::string& out) {
    out.clear();
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') {
            return true;
        }
        if (c == '\\' && pos < text.size()) {
            out += text[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

bool hexNumber(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool hexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    text = trim(text);
    if (text.empty()) {
        return true;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = trim(text.substr(start, end - start));
        std::uint32_t value = 0;
        if (part.size() > 2 || !hexNumber(part, value)) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        start = end + 1;
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && sameName(text.substr(0, prefix.size()), prefix);
}

// Parses the data after "=": false when it has none of the known forms; deleted is set for "-".
bool parseData(std::string_view data, RegistryValue& value, bool& deleted) {
    deleted = false;
    if (data == "-") {
        deleted = true;
        return true;
    }
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        std::string text;
        if (!quoted(data, pos, text) || !trim(data.substr(pos)).empty()) {
            return false;
        }
        value.type = reg_type::String;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::uint32_t number = 0;
        if (!hexNumber(trim(data.substr(6)), number)) {
            return false;
        }
        value.type = reg_type::Dword;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        return true;
    }
    if (startsWithNoCase(data, "hex:")) {
        value.type = reg_type::Binary;
        return hexBytes(data.substr(4), value.data);
    }
    if (startsWithNoCase(data, "hex(")) {
        const auto close = data.find("):");
        std::uint32_t type = 0;
        if (close == std::string_view::npos || !hexNumber(data.substr(4, close - 4), type)) {
            return false;
        }
        value.type = type;
        return hexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

// What regedit writes by default since Windows 2000: UTF-16 text behind a byte-order mark.
bool isUnicodeExport(std::string_view text) {
    return text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF";
}

const char* const kUnicodeExport =
    "it is a Unicode export (\"Windows Registry Editor Version 5.00\", what regedit saves by default): "
    "export it again with the type \"Win9x/NT4 Registration Files (*.reg)\", which saves it as REGEDIT4";

const char* const kCarriageReturnsAlone =
    "its lines end with a carriage return alone: save it with Windows (CR LF) or Unix (LF) line ends";

std::size_t lineLengthLimit() {
    // Hex data is three characters a byte ("hh,"), with a continued line every 25 bytes or so.
    return kMaxRegistryValueBytes * 4 + 4096;
}

// Reads REGEDIT4 text fed one physical line at a time (without its line end). Keeps nothing of the
// text but the logical line being joined and the keys of the last key line, so memory follows the
// registry, not the file.
class Regedit4Reader {
public:
    explicit Regedit4Reader(std::size_t maxKeys = kMaxRegistryKeys)
        : registry_(std::make_unique<Registry>()), maxKeys_(maxKeys) {}

    // False, with error set, when the text is refused; no further line may be fed then.
    bool line(std::string_view physical) {
        ++number_;
        if (number_ == 1 && physical.substr(0, 3) == "\xEF\xBB\xBF") {
            physical.remove_prefix(3);
        }
        const std::string_view trimmed = trim(physical);
        if (continuing_) {
            if (logical_.size() + trimmed.size() > lineLengthLimit()) {
                return fail(logicalNumber_, tooLong());
            }
            logical_ += trimmed;
        } else {
            if (trimmed.size() > lineLengthLimit()) {
                return fail(number_, tooLong());
            }
            logical_.assign(trimmed);
            logicalNumber_ = number_;
        }
        continuing_ = !logical_.empty() && logical_.back() == '\\' && logical_.front() != '[' &&
                      logical_.find("=hex") != std::string::npos;
        if (continuing_) {
            logical_.pop_back();
            return true;
        }
        return logicalLine(logical_);
    }

    // The registry once the text has ended; null, with error set, when it ended inside a value or
    // held no header.
    std::unique_ptr<Registry> finish() {
        if (!error_.empty()) {
            return nullptr;
        }
        if (continuing_) {
            fail(logicalNumber_, "the file ends inside a value");
            return nullptr;
        }
        if (!headerSeen_) {
            error_ = "the file is empty";
            return nullptr;
        }
        registry_->root().settle();
        return std::move(registry_);
    }

    std::size_t lineNumber() const { return number_; }
    const std::string& error() const { return error_; }

private:
    static std::string tooLong() {
        return "a value of more than " + std::to_string(kMaxRegistryValueBytes >> 20) + " MB";
    }

    bool fail(std::size_t number, const std::string& why) {
        error_ = "line " + std::to_string(number) + ": " + why;
        return false;
    }

    bool logicalLine(std::string_view body) {
        if (body.empty() || body.front() == ';') {
            return true;
        }
        if (!headerSeen_) {
            if (body != "REGEDIT4" && body != "Windows Registry Editor Version 5.00") {
                return fail(logicalNumber_, "the file does not begin with REGEDIT4");
            }
            headerSeen_ = true;
            return true;
        }
        if (body.front() == '[') {
            return keyLine(body);
        }
        RegistryValue value;
        std::size_t pos = 0;
        if (body.front() == '@') {
            pos = 1;
        } else if (body.front() == '"') {
            if (!quoted(body, pos, value.name)) {
                return fail(logicalNumber_, "value name without closing quote");
            }
        } else {
            return fail(logicalNumber_, "neither a key, a value nor a comment");
        }
        const std::string_view rest = trim(body.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            return fail(logicalNumber_, "value without '='");
        }
        bool deleted = false;
        if (!parseData(trim(rest.substr(1)), value, deleted)) {
            return fail(logicalNumber_, "value data is not a string, dword: or hex: form");
        }
        if (value.data.size() > kMaxRegistryValueBytes) {
            return fail(logicalNumber_, tooLong());
        }
        if (current_ != nullptr && !deleted) {
            current_->appendValue(std::move(value));
        }
        return true;
    }

    // A key line: the keys of the previous one are kept, so that a file listing a million subkeys of
    // one key, each on its key line, finds their parent without a search.
    bool keyLine(std::string_view body) {
        if (body.back() != ']') {
            return fail(logicalNumber_, "key name without closing bracket");
        }
        const std::string_view path = body.substr(1, body.size() - 2);
        current_ = nullptr;  // other roots, and keys being deleted, are read past
        const auto slash = path.find('\\');
        const std::string_view rootName = path.substr(0, slash);
        if (!sameName(rootName, "HKEY_LOCAL_MACHINE") && !sameName(rootName, "HKLM")) {
            return true;
        }
        const std::vector<std::string_view> parts =
            slash == std::string_view::npos ? std::vector<std::string_view>{} : splitKeyPath(path.substr(slash + 1));
        if (parts.size() > kMaxRegistryKeyDepth) {
            return fail(logicalNumber_,
                        "a key more than " + std::to_string(kMaxRegistryKeyDepth) + " levels deep");
        }
        std::size_t same = 0;
        while (same < parts.size() && same < chain_.size() && sameName(chain_[same]->name(), parts[same])) {
            ++same;
        }
        chain_.resize(same);
        RegistryKey* key = same == 0 ? &registry_->root() : chain_.back();
        for (std::size_t i = same; i < parts.size(); ++i) {
            // A path that returns to keys listed before takes them again rather than making copies
            // for settle() to join: a file alternating between two deep branches would otherwise
            // make a whole branch at each of its lines.
            bool made = false;
            key = &key->mergeSubkey(parts[i], kSearchedSubkeys, made);
            if (made && ++keys_ > maxKeys_) {
                return fail(logicalNumber_, "too many keys (more than " + std::to_string(maxKeys_) + ")");
            }
            chain_.push_back(key);
        }
        current_ = key;
        return true;
    }

    // A key returned to is looked for among its parent's last few subkeys: a file that lists a key's
    // subkeys in turn finds each of them there, and one listing a million of them pays no search.
    static constexpr std::size_t kSearchedSubkeys = 8;

    std::unique_ptr<Registry> registry_;
    std::size_t maxKeys_;
    std::size_t keys_ = 0;
    std::vector<RegistryKey*> chain_;  // the keys of the last key line, from the root down
    RegistryKey* current_ = nullptr;
    std::string logical_;
    std::size_t number_ = 0;
    std::size_t logicalNumber_ = 0;
    bool continuing_ = false;
    bool headerSeen_ = false;
    std::string error_;
};

}  // namespace

std::unique_ptr<Registry> parseRegedit4(std::string_view text, std::string& error, std::size_t maxKeys) {
    error.clear();
    if (isUnicodeExport(text)) {
        error = kUnicodeExport;
        return nullptr;
    }
    if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
        error = kCarriageReturnsAlone;
        return nullptr;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "the file holds binary data, not REGEDIT4 text";
        return nullptr;
    }
    // Every export ends its last line; text that stops inside one is a file cut short, and what it
    // holds of that line (half a hex list, say) could still read as a value.
    if (!text.empty() && text.back() != '\n') {
        const auto lineCount = std::count(text.begin(), text.end(), '\n') + 1;
        error = "line " + std::to_string(lineCount) + ": the file ends in the middle of a line";
        return nullptr;
    }
    Regedit4Reader reader(maxKeys);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (!reader.line(text.substr(start, end - start))) {
            error = reader.error();
            return nullptr;
        }
        start = end + 1;
    }
    auto registry = reader.finish();
    if (!registry) {
        error = reader.error();
    }
    return registry;
}

std::unique_ptr<Registry> readRegedit4File(const char* path, std::string& why) {
    why.clear();
    // The kind of file is known before it is opened, and the open does not wait: opening a FIFO for
    // reading would otherwise wait for a writer that never comes.
    struct stat info {};
    if (::stat(path, &info) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    const auto refuseKind = [&why](const struct stat& kind) {
        why = S_ISDIR(kind.st_mode) ? "it is a directory" : "it is not a plain file";
        return nullptr;
    };
    if (!S_ISREG(info.st_mode)) {
        return refuseKind(info);
    }
    const auto tooLarge = [&why] {
        why = "it is larger than " + std::to_string(kMaxRegistryFileBytes >> 20) + " MB";
        return nullptr;
    };
    if (static_cast<std::uint64_t>(info.st_size) > kMaxRegistryFileBytes) {
        return tooLarge();
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The name may have been given to something else between the look and the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return refuseKind(info);
    }
    Regedit4Reader reader;
    std::vector<char> buffer(1u << 20);
    std::string partial;  // a line begun in one piece and ended in a later one
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            why = std::strerror(errno);
            return nullptr;
        }
        if (got == 0) {
            break;
        }
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        if (total == 0 && isUnicodeExport(piece)) {
            why = kUnicodeExport;
            return nullptr;
        }
        total += static_cast<std::uint64_t>(got);
        if (total > kMaxRegistryFileBytes) {
            return tooLarge();  // it grew while being read
        }
        if (piece.find('\0') != std::string_view::npos) {
            why = "the file holds binary data, not REGEDIT4 text";
            return nullptr;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = piece.find('\n', start);
            if (end == std::string_view::npos) {
                break;
            }
            bool read = false;
            if (partial.empty()) {
                read = reader.line(piece.substr(start, end - start));
            } else {
                partial.append(piece.substr(start, end - start));
                read = reader.line(partial);
                partial.clear();
            }
            if (!read) {
                why = reader.error();
                return nullptr;
            }
            start = end + 1;
        }
        partial.append(piece.substr(start));
        if (reader.lineNumber() == 0 && partial.find('\r') != std::string::npos &&
            partial.find('\r') + 1 < partial.size()) {
            why = kCarriageReturnsAlone;  // a whole line ended, but not by a line feed
            return nullptr;
        }
        if (partial.size() > lineLengthLimit()) {
            why = "line " + std::to_string(reader.lineNumber() + 1) + ": a value of more than " +
                  std::to_string(kMaxRegistryValueBytes >> 20) + " MB";
            return nullptr;
        }
    }
    if (!partial.empty()) {
        if (reader.lineNumber() == 0 && partial.find('\r') != std::string::npos) {
            why = kCarriageReturnsAlone;
            return nullptr;
        }
        why = "line " + std::to_string(reader.lineNumber() + 1) + ": the file ends in the middle of a line";
        return nullptr;
    }
    auto registry = reader.finish();
    if (!registry) {
        why = reader.error();
    }
    return registry;
}

}  // namespace win
