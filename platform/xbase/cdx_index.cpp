#include "platform/xbase/cdx_index.h"

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

namespace {

std::string trimName(const std::string& key) {
    size_t end = key.size();
    while (end > 0 && (key[end - 1] == ' ' || key[end - 1] == '\0'))
        --end;
    return key.substr(0, end);
}

}  // namespace

CdxIndex::CdxIndex(std::unique_ptr<CdxFile> file, KeyTypeResolver resolver)
    : file_(std::move(file)), resolver_(std::move(resolver)) {}

std::unique_ptr<CdxIndex> CdxIndex::open(const std::string& path, bool readOnly,
                                         const KeyTypeResolver& resolver) {
    std::unique_ptr<CdxIndex> index(new CdxIndex(CdxFile::open(path, readOnly), resolver));
    index->reload();
    return index;
}

std::unique_ptr<CdxIndex> CdxIndex::create(const std::string& path) {
    std::unique_ptr<CdxIndex> index(new CdxIndex(CdxFile::create(path), {}));
    index->reload();
    return index;
}

void CdxIndex::reload() {
    CdxFile::Session s(*file_, false);
    directory_ = std::make_unique<CdxTag>(*file_, 0, "", KeyType::Character);
    std::vector<std::pair<std::string, uint32_t>> found;
    directory_->forEach([&](const std::string& key, uint32_t rec) {
        found.emplace_back(trimName(key), rec);
        return true;
    });
    tags_.clear();
    for (const auto& [name, offset] : found) {
        if (offset < kHeaderSize || offset % kPageSize != 0)
            throw IndexError(file_->path(), name, "the tag directory points outside the file");
        KeyType type = KeyType::Character;
        if (resolver_) {
            CdxTag probe(*file_, offset, name, KeyType::Character);
            type = resolver_(probe.info());
        }
        tags_.push_back(std::make_unique<CdxTag>(*file_, offset, name, type));
    }
}

CdxTag* CdxIndex::tag(std::string_view name) const {
    std::string wanted = upperAscii(name);
    for (const auto& t : tags_)
        if (upperAscii(t->name()) == wanted)
            return t.get();
    return nullptr;
}

CdxTag& CdxIndex::addTag(TagInfo info) {
    info.name = upperAscii(info.name);
    if (info.name.empty() || info.name.size() > size_t(kTagNameLen))
        throw IndexError(file_->path(), info.name, "a tag name has 1 to 10 characters");
    if (tag(info.name))
        throw IndexError(file_->path(), info.name, "the tag exists already");
    CdxFile::Session s(*file_, true);
    uint32_t offset = CdxTag::createHeader(*file_, info);
    directory_->insert(info.name, offset);
    tags_.push_back(std::make_unique<CdxTag>(*file_, offset, info.name, info.type));
    return *tags_.back();
}

}  // namespace xbase::cdx
