#pragma once
// A compound index file: the tag directory (itself a small tree whose keys are the tag names and whose
// record numbers are the offsets of the tag headers) and the tags it lists. Tag names are matched
// without regard to case.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx_tag.h"

namespace xbase::cdx {

// Tells the key type of a tag from its header (the table knows it from the key expression); the type
// decides which byte leaf nodes leave out at the end of a key.
using KeyTypeResolver = std::function<KeyType(const TagInfo& header)>;

class CdxIndex {
public:
    static std::unique_ptr<CdxIndex> open(const std::string& path, bool readOnly,
                                          const KeyTypeResolver& resolver = {});
    static std::unique_ptr<CdxIndex> create(const std::string& path);

    CdxFile& file() { return *file_; }
    const std::string& path() const { return file_->path(); }

    const std::vector<std::unique_ptr<CdxTag>>& tags() const { return tags_; }
    CdxTag* tag(std::string_view name) const;  // nullptr when the file has no such tag

    // Adds a tag with an empty tree (call build on it to fill it). Needs a write session.
    CdxTag& addTag(TagInfo info);

    // Reads the directory again (another process may have changed it).
    void reload();

private:
    CdxIndex(std::unique_ptr<CdxFile> file, KeyTypeResolver resolver);

    std::unique_ptr<CdxFile> file_;
    KeyTypeResolver resolver_;
    std::unique_ptr<CdxTag> directory_;
    std::vector<std::unique_ptr<CdxTag>> tags_;
};

std::string upperAscii(std::string_view s);

}  // namespace xbase::cdx
