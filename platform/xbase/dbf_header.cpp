#include "platform/xbase/dbf_header.h"

#include <strings.h>

#include <cctype>
#include <ctime>
#include <set>

#include "platform/xbase/error.h"

namespace xbase {
namespace {

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Checks a field's type, width and decimals; returns the problem or an empty text.
std::string checkField(char type, int width, int decimals) {
    switch (type) {
        case 'C':
            if (width < 1 || width > 65534)
                return "invalid width " + std::to_string(width);
            return {};
        case 'N':
        case 'F':
            if (width < 1 || width > 20)
                return "invalid width " + std::to_string(width);
            if (decimals < 0 || (decimals > 0 && decimals > width - 2))
                return "invalid decimals " + std::to_string(decimals);
            return {};
        case 'D':
            return width == 8 ? std::string() : "date width must be 8";
        case 'L':
            return width == 1 ? std::string() : "logical width must be 1";
        case 'M':
            return width == 10 || width == 4 ? std::string() : "memo width must be 10";
        default:
            return std::string("unsupported type '") +
                   (std::isprint(static_cast<unsigned char>(type)) ? std::string(1, type) : "?") + "'";
    }
}

}  // namespace

bool DbfHeader::hasMemoFields() const {
    for (const auto& f : fields)
        if (f.type == 'M')
            return true;
    return false;
}

int DbfHeader::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.size() == name.size() &&
            strncasecmp(fields[i].name.c_str(), name.data(), name.size()) == 0)
            return int(i);
    return -1;
}

uint16_t headerLengthFor(size_t fieldCount) {
    return uint16_t(32 + 32 * fieldCount + 1);
}

DbfHeader DbfHeader::decode(std::span<const uint8_t> bytes, uint64_t fileSize, const std::string& fileName) {
    if (bytes.size() < 32 || fileSize < 32)
        throw FormatError(fileName, "file too short for a table header");
    const uint8_t* p = bytes.data();
    DbfHeader h;
    h.version = p[0];
    h.updateYear = p[1] + 1900;
    h.updateMonth = p[2];
    h.updateDay = p[3];
    h.recordCount = le32(p + 4);
    h.headerLength = le16(p + 8);
    h.recordLength = le16(p + 10);
    h.tableFlags = p[28];
    h.codePage = p[29];
    if (h.headerLength < 32 + 32 + 1)
        throw FormatError(fileName, "header length " + std::to_string(h.headerLength) + " is too small");
    if (h.headerLength > fileSize)
        throw FormatError(fileName, "header length exceeds the file size");
    if (h.headerLength > bytes.size())
        throw FormatError(fileName, "header not fully read");
    if (h.recordLength < 2)
        throw FormatError(fileName, "invalid record length " + std::to_string(h.recordLength));

    uint32_t offset = 1;
    std::set<std::string> names;
    size_t pos = 32;
    for (;;) {
        if (pos >= h.headerLength)
            throw FormatError(fileName, "field descriptors lack the header terminator");
        if (p[pos] == 0x0D)
            break;
        if (pos + 32 > h.headerLength)
            throw FormatError(fileName,
                              "field descriptor " + std::to_string(h.fields.size() + 1) + " is cut short");
        const uint8_t* d = p + pos;
        FieldDescriptor f;
        for (int i = 0; i < 11 && d[i]; ++i)
            f.name.push_back(char(std::toupper(d[i])));
        while (!f.name.empty() && f.name.back() == ' ')
            f.name.pop_back();
        std::string label = "field " + std::to_string(h.fields.size() + 1);
        if (f.name.empty())
            throw FormatError(fileName, label + " has no name");
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                throw FormatError(fileName, label + " has an invalid name");
        label = "field " + f.name;
        if (!names.insert(f.name).second)
            throw FormatError(fileName, label + " appears twice");
        f.type = char(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        if (f.type == 'C') {  // character fields wider than 255 keep the high byte in the decimals
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        if (f.type == 'F')
            f.type = 'N';
        if (auto problem = checkField(f.type, f.width, f.decimals); !problem.empty())
            throw FormatError(fileName, label + ": " + problem);
        f.offset = offset;
        offset += f.width;
        if (offset > h.recordLength)
            throw FormatError(fileName, "fields exceed the record length " + std::to_string(h.recordLength));
        h.fields.push_back(std::move(f));
        if (h.fields.size() > size_t(kMaxFields) * 4)
            throw FormatError(fileName, "too many fields");
        pos += 32;
    }
    if (h.fields.empty())
        throw FormatError(fileName, "table has no fields");
    uint64_t needed = uint64_t(h.headerLength) + uint64_t(h.recordCount) * h.recordLength;
    if (needed > fileSize) {
        uint64_t held = (fileSize - h.headerLength) / h.recordLength;
        throw FormatError(fileName, "header counts " + std::to_string(h.recordCount) +
                                        " records but the file holds " + std::to_string(held));
    }
    return h;
}

std::vector<uint8_t> DbfHeader::encode() const {
    std::vector<uint8_t> out(headerLength, 0);
    uint8_t* p = out.data();
    p[0] = version;
    p[1] = uint8_t(updateYear - 1900);
    p[2] = uint8_t(updateMonth);
    p[3] = uint8_t(updateDay);
    put32(p + 4, recordCount);
    put16(p + 8, headerLength);
    put16(p + 10, recordLength);
    p[28] = tableFlags;
    p[29] = codePage;
    size_t pos = 32;
    for (const auto& f : fields) {
        uint8_t* d = p + pos;
        for (size_t i = 0; i < f.name.size() && i < 10; ++i)
            d[i] = uint8_t(f.name[i]);
        d[11] = uint8_t(f.type);
        put32(d + 12, f.offset);
        if (f.type == 'C') {
            d[16] = uint8_t(f.width & 0xFF);
            d[17] = uint8_t(f.width >> 8);
        } else {
            d[16] = uint8_t(f.width);
            d[17] = uint8_t(f.decimals);
        }
        pos += 32;
    }
    p[pos] = 0x0D;
    return out;
}

DbfHeader DbfHeader::fromSpec(const TableSpec& spec) {
    DbfHeader h;
    if (spec.fields.empty())
        throw ValueError("table " + spec.fileName + " has no fields");
    if (spec.fields.size() > size_t(kMaxFields))
        throw ValueError("table " + spec.fileName + " has too many fields");
    std::set<std::string> names;
    uint32_t offset = 1;
    for (const auto& s : spec.fields) {
        FieldDescriptor f;
        for (char c : s.name)
            f.name.push_back(char(std::toupper(static_cast<unsigned char>(c))));
        bool nameOk =
            !f.name.empty() && f.name.size() <= 10 && std::isalpha(static_cast<unsigned char>(f.name[0]));
        for (char c : f.name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                nameOk = false;
        if (!nameOk)
            throw ValueError("invalid field name \"" + s.name + "\"");
        if (!names.insert(f.name).second)
            throw ValueError("field " + f.name + " appears twice");
        f.type = char(std::toupper(static_cast<unsigned char>(s.type)));
        f.width = s.width;
        f.decimals = f.type == 'N' ? s.decimals : 0;
        if (f.type == 'D')
            f.width = 8;
        if (f.type == 'L')
            f.width = 1;
        if (f.type == 'M')
            f.width = kMemoFieldWidth;
        if (f.type == 'C' && f.width > 254)
            throw ValueError("field " + f.name + ": invalid width " + std::to_string(f.width));
        if (f.type == 'F')
            throw ValueError("field " + f.name + ": use type N");
        if (auto problem = checkField(f.type, f.width, f.decimals); !problem.empty())
            throw ValueError("field " + f.name + ": " + problem);
        f.offset = offset;
        offset += f.width;
        h.fields.push_back(f);
    }
    if (offset > 65535)
        throw ValueError("table " + spec.fileName + ": records too long");
    h.recordLength = uint16_t(offset);
    h.headerLength = headerLengthFor(h.fields.size());
    h.version = h.hasMemoFields() ? kVersionFoxMemo : kVersionPlain;
    h.codePage = kCodePageWindows1252;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    h.updateYear = tm.tm_year + 1900;
    h.updateMonth = tm.tm_mon + 1;
    h.updateDay = tm.tm_mday;
    return h;
}

TableSpec DbfHeader::toSpec(const std::string& fileName) const {
    TableSpec spec;
    spec.fileName = fileName;
    for (const auto& f : fields)
        spec.fields.push_back({f.name, f.type, f.width, f.decimals});
    return spec;
}

}  // namespace xbase
