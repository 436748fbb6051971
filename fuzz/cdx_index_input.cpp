#include "fuzz/cdx_index_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index.h"

namespace xbase::cdx {

namespace {

KeyType guessType(const TagInfo& t) {
    if (t.keyLen == 1)
        return KeyType::Logical;
    if (t.keyLen == 8 && (t.keyExpr.size() % 2))
        return KeyType::Numeric;
    return KeyType::Character;
}

void exercise(CdxIndex& index) {
    for (const auto& tag : index.tags()) {
        {
            CdxFile::Session s(index.file(), false);
            size_t n = 0;
            tag->forEach([&](const std::string&, uint32_t) { return ++n < 100000; });
            Position p;
            for (bool ok = tag->last(p); ok && n > 0; ok = tag->prior(p))
                --n;
            tag->seekGE(tag->makeKey("M"), 0, p);
            tag->seekLE(tag->makeKey("M"), UINT32_MAX, p);
            tag->checkStructure();
        }
        CdxFile::Session s(index.file(), true);
        for (uint32_t r = 1; r <= 40; ++r)
            tag->insert(tag->makeKey(std::to_string(r * 7919 % 1000)), r);
        for (uint32_t r = 1; r <= 40; r += 2)
            tag->remove(tag->makeKey(std::to_string(r * 7919 % 1000)), r);
    }
    CdxFile::Session s(index.file(), true);
    for (const auto& tag : index.tags())
        tag->clear();
}

}  // namespace

void exerciseIndexBytes(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return;
    int fd = ::memfd_create("cdx", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, data, size) != ssize_t(size)) {
        ::close(fd);
        return;
    }
    try {
        auto index = CdxIndex::open("/proc/self/fd/" + std::to_string(fd), false, guessType);
        exercise(*index);
    } catch (const IndexError&) {
    }
    ::close(fd);
}

}  // namespace xbase::cdx
