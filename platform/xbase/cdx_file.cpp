#include "platform/xbase/cdx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

// The index lock is one byte far beyond any real page, so it never hides file content from readers
// that do not lock.
constexpr off_t kLockByte = 0x7FFFFFFE;
constexpr size_t kPageCacheLimit = 16384;  // raw pages kept between sessions (8 MB)
constexpr size_t kNodeCacheLimit = 2048;   // decoded nodes kept between sessions (more when interior)
constexpr size_t kDirtyLimit = 2048;       // changed pages an exclusive user holds back at most
constexpr size_t kMaxWriteRun = 256;       // pages written by one call
constexpr uint32_t kMaxGapPages = 4;       // unchanged pages written to join two changed ones

[[noreturn]] void ioFail(const std::string& path, const std::string& what) {
    throw IndexError(path, "", what + ": " + std::strerror(errno));
}

}  // namespace

CdxFile::CdxFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly) {}

CdxFile::~CdxFile() {
    try {
        sync();
    } catch (const IndexError&) {
        // Nothing to tell at this point; the next check of the table names the missing keys.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void CdxFile::setExclusive(bool on) {
    if (!on)
        sync();
    exclusive_ = on;
}

void CdxFile::sync() {
    if (dirty_.empty() || depth_ > 0)
        return;
    flush();
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool readOnly) {
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        ioFail(path, "cannot open the index");
    std::unique_ptr<CdxFile> file(new CdxFile(path, fd, readOnly));
    Session s(*file, false);
    const uint8_t* head = file->page(0, "");
    if (file->size_ < kHeaderSize + kPageSize || getLe16(head + kHdrKeyLen) != kTagNameLen ||
        !(head[kHdrOptions] & kOptCompound))
        throw IndexError(path, "", "not a compound index file");
    return file;
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        ioFail(path, "cannot create the index");
    std::array<uint8_t, kHeaderSize + kPageSize> init{};
    uint8_t* h = init.data();
    putLe32(h + kHdrRoot, kHeaderSize);
    putLe32(h + kHdrFree, 0);
    putLe16(h + kHdrKeyLen, kTagNameLen);
    h[kHdrOptions] = kOptDirectory | kOptCompound | kOptCompact;
    h[kHdrSignature] = 1;
    putLe16(h + kHdrExprTotal, 1);
    putLe16(h + kHdrForLen, 1);
    putLe16(h + kHdrKeyExprLen, 1);
    Node root;
    root.attr = kAttrRoot | kAttrLeaf;
    encodeLeaf(root, kTagNameLen, ' ', h + kHeaderSize);
    if (::pwrite(fd, init.data(), init.size(), 0) != ssize_t(init.size())) {
        ::close(fd);
        ioFail(path, "cannot write the index");
    }
    return std::unique_ptr<CdxFile>(new CdxFile(path, fd, false));
}

void CdxFile::lock(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockByte;
    fl.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            ioFail(path_, "cannot lock the index");
    }
}

void CdxFile::begin(bool write) {
    if (write && readOnly_)
        throw IndexError(path_, "", "the index is open read-only");
    if (exclusive_) {
        if (depth_ == 0 && !sized_)
            refreshAfterLock();
        writing_ = writing_ || write;
    } else if (depth_ == 0) {
        lock(write ? F_WRLCK : F_RDLCK);
        writing_ = write;
        refreshAfterLock();
    } else if (write && !writing_) {
        lock(F_WRLCK);
        writing_ = true;
    }
    ++depth_;
}

void CdxFile::end() {
    if (--depth_ > 0)
        return;
    if (exclusive_) {
        // Nobody else reads the file, but positions taken before this change must still notice it.
        if (changed_)
            ++version_;
        changed_ = false;
        if (dirty_.size() > kDirtyLimit)
            flush();
        writing_ = false;
        trimCache();
        return;
    }
    try {
        if (!dirty_.empty())
            flush();
    } catch (...) {
        lock(F_UNLCK);
        throw;
    }
    lock(F_UNLCK);
    writing_ = false;
    trimCache();
}

void CdxFile::refreshAfterLock() {
    uint8_t v[4] = {};
    if (::pread(fd_, v, 4, kHdrVersion) != 4) {
        pages_.clear();
        nodes_.clear();
        throw IndexError(path_, "", "the index file is truncated");
    }
    uint32_t now = getLe32(v);
    if (now != version_ || !sized_) {
        // Written by another process since: its pages and its length are no longer what we hold.
        pages_.clear();
        nodes_.clear();
        nodeTrimAt_ = kNodeCacheLimit;
        pageTrimAt_ = kPageCacheLimit;
        version_ = now;
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            ioFail(path_, "cannot read the index");
        size_ = st.st_size > 0xFFFFFE00 ? 0xFFFFFE00u : uint32_t(st.st_size);
        sized_ = true;
    }
}

void CdxFile::flush() {
    // Bump the change counter with the pages it covers, so other processes drop what they cached.
    uint8_t* head = pageForWrite(0, "");
    version_ += 1;
    putLe32(head + kHdrVersion, version_);
    // Pages in file order, neighbours in one write: the pages a change touches (a leaf and the
    // interior nodes above it, pages allocated together) often lie side by side. Short gaps between
    // them are filled with pages held unchanged in the cache, which under the lock are the file's own
    // bytes: one larger write costs less than two.
    std::vector<uint32_t> order(dirty_.begin(), dirty_.end());
    std::sort(order.begin(), order.end());
    std::vector<iovec> iov;
    iov.reserve(std::min<size_t>(order.size(), kMaxWriteRun));
    auto fail = [&] {
        dirty_.clear();
        pages_.clear();
        nodes_.clear();
        sized_ = false;
        ioFail(path_, "cannot write the index");
    };
    for (size_t i = 0; i < order.size();) {
        const uint32_t start = order[i];
        uint32_t end = start;
        iov.clear();
        while (i < order.size() && iov.size() < kMaxWriteRun) {
            const uint32_t next = order[i];
            if (next != end) {
                // Bridge the gap only with cached pages, and only a short one.
                if ((next - end) / kPageSize > kMaxGapPages ||
                    iov.size() + (next - end) / kPageSize >= kMaxWriteRun)
                    break;
                bool cached = true;
                for (uint32_t g = end; g < next && cached; g += kPageSize)
                    cached = pages_.count(g) != 0;
                if (!cached)
                    break;
                for (uint32_t g = end; g < next; g += kPageSize)
                    iov.push_back({pages_.at(g).data(), kPageSize});
            }
            iov.push_back({pages_.at(next).data(), kPageSize});
            end = next + kPageSize;
            ++i;
        }
        const ssize_t want = ssize_t(end - start);
        if (::pwritev(fd_, iov.data(), int(iov.size()), start) != want)
            fail();
    }
    dirty_.clear();
}

void CdxFile::trimCache() {
    if (pages_.size() > pageTrimAt_) {
        // Changed pages not yet written stay; of the rest, leaves go first: interior pages are few and
        // every descent passes them. Too many of those as well, and all go.
        auto dropIf = [&](auto&& doomed) {
            for (auto it = pages_.begin(); it != pages_.end();) {
                if (!dirty_.count(it->first) && doomed(it->second))
                    it = pages_.erase(it);
                else
                    ++it;
            }
        };
        dropIf([](const std::array<uint8_t, kPageSize>& p) { return (p[0] & kAttrLeaf) != 0; });
        if (pages_.size() > kPageCacheLimit / 2)
            dropIf([](const std::array<uint8_t, kPageSize>&) { return true; });
        pageTrimAt_ = std::max(kPageCacheLimit, pages_.size() + kPageCacheLimit / 2);
    }
    if (nodes_.size() > nodeTrimAt_) {
        // Interior nodes are few and every descent passes them: drop leaves first.
        for (auto it = nodes_.begin(); it != nodes_.end();) {
            if (it->second->isLeaf()) {
                retire(std::move(it->second));
                it = nodes_.erase(it);
            } else {
                ++it;
            }
        }
        // A large tree walked all over can hold more interior nodes than the limit: they stay (up to
        // a bound), and the next trim waits until as many nodes again have come, so that sessions do
        // not each end scanning a full cache.
        if (nodes_.size() > 4 * kNodeCacheLimit)
            nodes_.clear();
        nodeTrimAt_ = std::max(kNodeCacheLimit, nodes_.size() + kNodeCacheLimit / 2);
    }
}

void CdxFile::checkOffset(uint32_t offset, const std::string& tag) const {
    if (offset % kPageSize != 0 || offset > size_ - kPageSize || size_ < kPageSize)
        throw IndexError(path_, tag, "page pointer " + std::to_string(offset) + " lies outside the file");
}

const uint8_t* CdxFile::page(uint32_t offset, const std::string& tag) {
    auto it = pages_.find(offset);
    if (it != pages_.end())
        return it->second.data();
    checkOffset(offset, tag);
    auto& p = pages_[offset];
    ssize_t got = ::pread(fd_, p.data(), kPageSize, offset);
    ++diskReads;
    if (got != ssize_t(kPageSize)) {
        pages_.erase(offset);
        if (got < 0)
            ioFail(path_, "cannot read the index");
        throw IndexError(path_, tag, "the index file is truncated");
    }
    return p.data();
}

uint8_t* CdxFile::pageForWrite(uint32_t offset, const std::string& tag) {
    page(offset, tag);
    dirty_.insert(offset);
    changed_ = true;
    if (auto it = nodes_.find(offset); it != nodes_.end()) {
        retire(std::move(it->second));
        nodes_.erase(it);
    }
    return pages_[offset].data();
}

uint8_t* CdxFile::pageForPatch(uint32_t offset, const std::string& tag) {
    page(offset, tag);
    dirty_.insert(offset);
    changed_ = true;
    return pages_[offset].data();
}

Node& CdxFile::nodeForPatch(uint32_t offset) {
    auto& slot = nodes_.at(offset);
    // Someone still holds the old state: give the cache its own copy to change.
    if (slot.use_count() > 1)
        slot = std::make_shared<Node>(*slot);
    return const_cast<Node&>(*slot);
}

std::shared_ptr<const Node> CdxFile::node(uint32_t offset, int keyLen, uint8_t pad, const std::string& tag) {
    ++nodeFetches;
    if (offset < kHeaderSize)
        throw IndexError(path_, tag, "a tree pointer points into the file header");
    auto it = nodes_.find(offset);
    if (it != nodes_.end())
        return it->second;
    std::shared_ptr<Node> n;
    if (spare_.empty()) {
        n = std::make_shared<Node>();
    } else {
        n = std::move(spare_.back());
        spare_.pop_back();
    }
    std::string problem;
    if (!decodeNode(page(offset, tag), keyLen, pad, *n, problem))
        throw IndexError(path_, tag, problem + " at offset " + std::to_string(offset));
    nodes_[offset] = n;
    return n;
}

Node CdxFile::takeNode(uint32_t offset, int keyLen, uint8_t pad, const std::string& tag) {
    std::shared_ptr<const Node> n = node(offset, keyLen, pad, tag);
    nodes_.erase(offset);
    // Nobody else holds it now: the cache made it non-const, so it may be moved from.
    if (n.use_count() == 1)
        return std::move(const_cast<Node&>(*n));
    return *n;
}

void CdxFile::retire(std::shared_ptr<const Node>&& n) {
    if (n && n.use_count() == 1 && spare_.size() < 64)
        spare_.push_back(std::const_pointer_cast<Node>(std::move(n)));
}

void CdxFile::returnNode(uint32_t offset, Node&& n) {
    nodes_[offset] = std::make_shared<Node>(std::move(n));
}

bool CdxFile::putNode(uint32_t offset, const Node& n, int keyLen, uint8_t pad, const std::string& tag) {
    return putNode(offset, Node(n), keyLen, pad, tag);
}

bool CdxFile::putNode(uint32_t offset, Node&& n, int keyLen, uint8_t pad, const std::string& tag) {
    std::array<uint8_t, kPageSize> buf;
    if (n.isLeaf()) {
        if (!encodeLeaf(n, keyLen, pad, buf.data()))
            return false;
    } else {
        encodeInterior(n, keyLen, buf.data());
    }
    uint8_t* p = pageForWrite(offset, tag);
    std::memcpy(p, buf.data(), kPageSize);
    nodes_[offset] = std::make_shared<Node>(std::move(n));
    return true;
}

uint32_t CdxFile::allocatePage() {
    uint8_t* head = pageForWrite(0, "");
    uint32_t free = getLe32(head + kHdrFree);
    if (free != 0 && free != kNone) {
        checkOffset(free, "");
        if (free < kHeaderSize)
            throw IndexError(path_, "", "the free-page list points into the header");
        uint32_t next = getLe32(page(free, ""));
        putLe32(head + kHdrFree, next == kNone ? 0 : next);
        uint8_t* p = pageForWrite(free, "");
        std::memset(p, 0, kPageSize);
        return free;
    }
    uint32_t offset = size_;
    size_ += kPageSize;
    pages_[offset].fill(0);
    dirty_.insert(offset);
    return offset;
}

uint32_t CdxFile::allocateHeader() {
    uint32_t offset = size_;
    size_ += kHeaderSize;
    pages_[offset].fill(0);
    pages_[offset + kPageSize].fill(0);
    dirty_.insert(offset);
    dirty_.insert(offset + kPageSize);
    return offset;
}

void CdxFile::freePage(uint32_t offset) {
    uint8_t* head = pageForWrite(0, "");
    uint32_t free = getLe32(head + kHdrFree);
    uint8_t* p = pageForWrite(offset, "");
    std::memset(p, 0, kPageSize);
    putLe32(p, free == 0 ? kNone : free);
    putLe32(head + kHdrFree, offset);
}

}  // namespace xbase::cdx
