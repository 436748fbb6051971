#include "platform/xbase/cdx_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

constexpr uint64_t kMaxFileBytes = 0xFFFFFE00u;  // page offsets are 32 bits
constexpr uint64_t kMapSlack = 16u << 20;        // address space mapped beyond the file's end, to grow into

std::atomic<bool> mappingAllowed{true};

[[noreturn]] void ioFail(const std::string& path, const std::string& what) {
    throw IndexError(path, "", what + ": " + std::strerror(errno));
}

// File systems whose page cache every process on this machine shares, and so every writer too: a
// mapping there sees exactly what read and write calls see. Network file systems keep their own rules
// of when a change reaches other machines, which hold for write calls under a lock and not for
// mappings.
bool localFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<uint64_t>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case 0x2FC12FC1:  // ZFS
            return true;
        default:
            return false;
    }
}

size_t mappingLengthFor(uint64_t fileBytes) {
    const uint64_t want =
        std::min<uint64_t>(fileBytes + fileBytes / 2 + kMapSlack, kMaxFileBytes + kPageSize);
    const uint64_t unit = uint64_t(::sysconf(_SC_PAGESIZE));
    return size_t((want + unit - 1) / unit * unit);
}

}  // namespace

void CdxFile::setMappingAllowed(bool allowed) {
    mappingAllowed = allowed;
}

CdxFile::CdxFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly), local_(localFileSystem(fd)) {}

CdxFile::~CdxFile() {
    try {
        sync();
    } catch (const IndexError&) {
        // Nothing to tell at this point; the next check of the table names the missing keys.
    }
    unmap();
    if (fd_ >= 0)
        ::close(fd_);
}

uint64_t CdxFile::currentFileSize() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ioFail(path_, "cannot read the index");
    return uint64_t(st.st_size);
}

// The mapping reaches past the file's end so that the file can grow into it; only pages that lie in
// the file are ever touched through it.
void CdxFile::mapFile() {
    if (!mappingAllowed || !localFileSystem(fd_))
        return;
    const uint64_t bytes = currentFileSize();
    const size_t len = mappingLengthFor(bytes);
    void* m = ::mmap(nullptr, len, readOnly_ ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (m == MAP_FAILED)
        return;  // read and write calls serve as well, only slower
    map_ = static_cast<uint8_t*>(m);
    mapLen_ = len;
    fileBytes_ = bytes;
}

void CdxFile::growMapping() {
    if (!map_ || fileBytes_ <= mapLen_)
        return;
    const size_t len = mappingLengthFor(fileBytes_);
    void* m = ::mremap(map_, mapLen_, len, MREMAP_MAYMOVE);
    if (m == MAP_FAILED) {
        unmap();  // go on with read and write calls
        return;
    }
    map_ = static_cast<uint8_t*>(m);
    mapLen_ = len;
}

void CdxFile::unmap() {
    if (map_)
        ::munmap(map_, mapLen_);
    map_ = nullptr;
    mapLen_ = 0;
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

void CdxFile::syncToDisk() {
    sync();
    if (!readOnly_ && ::fsync(fd_) != 0)
        ioFail(path_, "cannot sync the index");
}

void CdxFile::replaceContents(const std::string& from) {
    if (depth_ == 0 || !writing_)
        throw IndexError(path_, "", "the index is replaced only under its write lock");
    const int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (src < 0)
        ioFail(from, "cannot read the new index");
    dropPages();
    nodes_.clear();
    const uint32_t version = version_ + 1;
    version_ = version;
    announceChange();  // before the first chunk, which holds pages beside the counter
    std::vector<uint8_t> chunk(1 << 20);
    uint64_t at = 0;
    try {
        for (;;) {
            const ssize_t got = ::pread(src, chunk.data(), chunk.size(), off_t(at));
            if (got < 0)
                ioFail(from, "cannot read the new index");
            if (got == 0)
                break;
            if (at == 0 && size_t(got) >= kHdrVersion + 4)
                putLe32(chunk.data() + kHdrVersion, version);
            if (::pwrite(fd_, chunk.data(), size_t(got), off_t(at)) != got)
                ioFail(path_, "cannot write the index");
            at += uint64_t(got);
        }
        if (at < kHeaderSize + kPageSize)
            throw IndexError(from, "", "not a compound index file");
        if (::ftruncate(fd_, off_t(at)) != 0 || ::fsync(fd_) != 0)
            ioFail(path_, "cannot write the index");
    } catch (...) {
        ::close(src);
        sized_ = false;  // whatever the file holds now is read afresh
        throw;
    }
    ::close(src);
    unmap();
    mapFile();
    version_ = version;
    fileBytes_ = at;
    size_ = uint32_t(std::min<uint64_t>(at, kMaxFileBytes));
    sized_ = true;
}

void CdxFile::writeBack() {
    if (depth_ == 0 || !writing_)
        return;
    if (!dirty_.empty())
        flush();
    pages_.eraseIf([](uint32_t, const PageMap::Page&, bool dirty) { return !dirty; });
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool readOnly) {
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        ioFail(path, "cannot open the index");
    std::unique_ptr<CdxFile> file(new CdxFile(path, fd, readOnly));
    file->mapFile();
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
    if (cachedOnly_)
        throw NotHeld{};  // whatever needs the file itself is done again under the lock
    if (write && readOnly_)
        throw IndexError(path_, "", "the index is open read-only");
    if (exclusive_) {
        if (depth_ == 0 && !sized_)
            refreshAfterLock();
        writing_ = writing_ || write;
    } else if (depth_ == 0) {
        lock(write ? F_WRLCK : F_RDLCK);
        ++locksTaken;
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

bool CdxFile::beginCachedRead() {
    if (exclusive_ || depth_ != 0 || !local_ || !sized_ || !dirty_.empty())
        return false;
    // The length first, as under the lock: the counter is read through the mapping only where the
    // file still reaches, and a file cut short goes the locked way, which reports it.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || uint64_t(st.st_size) != fileBytes_ || fileBytes_ < kHeaderSize)
        return false;
    if (!counterStands())
        return false;
    cachedOnly_ = true;
    writing_ = false;
    ++depth_;
    return true;
}

bool CdxFile::counterStands() {
    std::atomic_thread_fence(std::memory_order_acquire);
    uint8_t v[4] = {};
    if (map_) {
        const uint32_t word = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map_ + kHdrVersion))
                                  .load(std::memory_order_acquire);
        std::memcpy(v, &word, 4);
    } else if (::pread(fd_, v, 4, kHdrVersion) != 4) {
        return false;
    }
    return getLe32(v) == version_;
}

// A page another user may be writing meanwhile: copied, and kept only when the counter, looked at after
// the copy, still stands. Writers put the new counter in the file before any page of their change (see
// flush), so a copy that caught any of the change is seen to have.
const uint8_t* CdxFile::copyUnlocked(uint32_t offset) {
    if (offset % kPageSize != 0 || offset < kPageSize || uint64_t(offset) + kPageSize > fileBytes_)
        throw NotHeld{};  // the locked way names the damage
    // The pages around it come in the same call: a tag's pages lie side by side as its build wrote
    // them, and the next seeks ask for them.
    constexpr uint32_t kRun = 8;
    const uint32_t first = std::max<uint32_t>(offset / (kRun * kPageSize) * (kRun * kPageSize), kPageSize);
    const uint32_t end =
        uint32_t(std::min<uint64_t>(uint64_t(first) + kRun * kPageSize, fileBytes_ / kPageSize * kPageSize));
    alignas(64) static thread_local uint8_t run[kRun * kPageSize];
    const ssize_t want = ssize_t(end - first);
    if (::pread(fd_, run, size_t(want), first) != want || !counterStands())
        throw NotHeld{};
    ++diskReads;
    for (uint32_t at = first; at < end; at += kPageSize)
        if (!pages_.find(at))
            std::memcpy(pages_.get(at).data(), run + (at - first), kPageSize);
    return pages_.find(offset)->data();
}

void CdxFile::announceChange() {
    uint8_t v[4];
    putLe32(v, version_);
    if (map_ && inMapping(0)) {
        uint32_t word;
        std::memcpy(&word, v, 4);
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map_ + kHdrVersion))
            .store(word, std::memory_order_release);
    } else if (local_ && ::pwrite(fd_, v, 4, kHdrVersion) != 4) {
        ioFail(path_, "cannot write the index");
    }
    std::atomic_thread_fence(std::memory_order_release);
}

void CdxFile::endCachedRead() {
    --depth_;
    cachedOnly_ = false;
    trimCache();
}

void CdxFile::refreshAfterLock() {
    auto truncated = [&] {
        dropPages();
        nodes_.clear();
        sized_ = false;
        throw IndexError(path_, "", "the index file is truncated");
    };
    uint32_t now = 0;
    if (map_) {
        // The file's length first: a file cut short by a program that ignores the lock must not be
        // read through the mapping where it no longer reaches.
        const uint64_t bytes = currentFileSize();
        if (bytes < fileBytes_) {
            dropPages();
            nodes_.clear();
            sized_ = false;
        }
        fileBytes_ = bytes;
        if (bytes < kHdrVersion + 4)
            truncated();
        growMapping();
    }
    if (map_) {
        now = getLe32(map_ + kHdrVersion);
    } else {
        uint8_t v[4] = {};
        if (::pread(fd_, v, 4, kHdrVersion) != 4)
            truncated();
        now = getLe32(v);
    }
    if (now != version_ || !sized_) {
        // Written by another process since: its pages and its length are no longer what we hold.
        dropPages();
        nodes_.clear();
        nodeTrimAt_ = kNodeCacheLimit;
        pageTrimAt_ = kPageCacheLimit;
        version_ = now;
        const uint64_t bytes = map_ ? fileBytes_ : currentFileSize();
        fileBytes_ = bytes;
        size_ = uint32_t(std::min(bytes, kMaxFileBytes));
        sized_ = true;
    }
}

void CdxFile::flush() {
    // Bump the change counter with the pages it covers, so other processes drop what they cached.
    uint8_t* head = pageForWrite(0, "");
    version_ += 1;
    putLe32(head + kHdrVersion, version_);
    // The counter reaches the file first, alone: readers without the lock (CachedRead) check it after
    // each page they copy.
    announceChange();
    std::vector<uint32_t>& order = order_;
    order.assign(dirty_.begin(), dirty_.end());
    std::sort(order.begin(), order.end());
    // Pages the file does not reach yet are written first, through write calls that lengthen it: the
    // pages already in the file that come to point at them then never point past its end.
    const auto firstAppended =
        std::find_if(order.begin(), order.end(), [&](uint32_t offset) { return !inMapping(offset); });
    const size_t mappedCount = size_t(firstAppended - order.begin());
    // Pages in file order, neighbours in one write: the pages a change touches (a leaf and the
    // interior nodes above it, pages allocated together) often lie side by side. Short gaps between
    // them are filled with pages held unchanged in the cache, which under the lock are the file's own
    // bytes: one larger write costs less than two.
    std::vector<iovec>& iov = iov_;
    auto fail = [&] {
        dropPages();
        nodes_.clear();
        sized_ = false;
        ioFail(path_, "cannot write the index");
    };
    for (size_t i = mappedCount; i < order.size();) {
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
                    cached = pages_.find(g) != nullptr;
                if (!cached)
                    break;
                for (uint32_t g = end; g < next; g += kPageSize)
                    iov.push_back({pages_.find(g)->data(), kPageSize});
            }
            iov.push_back({pages_.find(next)->data(), kPageSize});
            end = next + kPageSize;
            ++i;
        }
        const ssize_t want = ssize_t(end - start);
        if (::pwritev(fd_, iov.data(), int(iov.size()), start) != want)
            fail();
        fileBytes_ = std::max<uint64_t>(fileBytes_, end);
    }
    // The rest straight into the page cache through the mapping.
    for (size_t i = 0; i < mappedCount; ++i)
        std::memcpy(map_ + order[i], pages_.find(order[i])->data(), kPageSize);
    growMapping();
    for (uint32_t offset : dirty_) {
        // The mapping shows a written page as well as a copy would.
        if (inMapping(offset))
            pages_.erase(offset);
        else
            pages_.markClean(offset);
    }
    dirty_.clear();
}

void CdxFile::dropPages() {
    pages_.clear();
    dirty_.clear();
}

void CdxFile::trimCache() {
    if (pages_.size() > pageTrimAt_) {
        // Changed pages not yet written stay; of the rest, leaves go first: interior pages are few and
        // every descent passes them. Too many of those as well, and all go.
        pages_.eraseIf(
            [](uint32_t, const PageMap::Page& p, bool dirty) { return !dirty && (p[0] & kAttrLeaf); });
        if (pages_.size() > kPageCacheLimit / 2)
            pages_.eraseIf([](uint32_t, const PageMap::Page&, bool dirty) { return !dirty; });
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

void CdxFile::trimWalk() {
    // A walk passes each leaf once: a few hundred decoded leaves are plenty.
    constexpr size_t kWalkNodes = 256;
    if (writing_ || nodes_.size() <= walkTrimAt_)
        return;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->second->isLeaf() && it->second.use_count() == 1) {
            retire(std::move(it->second));
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    walkTrimAt_ = nodes_.size() + kWalkNodes;
    // The pages walked stay in the system's cache; this process need not keep them mapped in.
    if (map_ && !dirty_.size())
        ::madvise(map_, mapLen_, MADV_DONTNEED);
}

size_t CdxFile::readDirect(uint32_t offset, uint8_t* out, size_t bytes) const {
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(fd_, out + got, bytes - got, off_t(offset) + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ioFail(path_, "cannot read the index");
        if (n == 0)
            break;
        got += size_t(n);
    }
    return got;
}

void CdxFile::checkOffset(uint32_t offset, const std::string& tag) const {
    if (offset % kPageSize != 0 || offset > size_ - kPageSize || size_ < kPageSize)
        throw IndexError(path_, tag, "page pointer " + std::to_string(offset) + " lies outside the file");
}

const uint8_t* CdxFile::page(uint32_t offset, const std::string& tag) {
    if (const PageMap::Page* held = pages_.find(offset))
        return held->data();
    if (cachedOnly_)
        return copyUnlocked(offset);
    checkOffset(offset, tag);
    if (inMapping(offset)) {
        // Read where it lies: under the lock nobody changes it, and the kernel caches it already.
        ++diskReads;
        if (!holdReads_)
            return map_ + offset;
        PageMap::Page& p = pages_.get(offset);
        std::memcpy(p.data(), map_ + offset, kPageSize);
        return p.data();
    }
    PageMap::Page& p = pages_.get(offset);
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

uint8_t* CdxFile::heldPage(uint32_t offset, const std::string& tag) {
    if (PageMap::Page* held = pages_.find(offset))
        return held->data();
    checkOffset(offset, tag);
    if (inMapping(offset)) {
        // Changed in a copy of our own until the session ends: a session that fails half-way leaves
        // the file as it was.
        PageMap::Page& p = pages_.get(offset);
        std::memcpy(p.data(), map_ + offset, kPageSize);
        ++diskReads;
        return p.data();
    }
    return const_cast<uint8_t*>(page(offset, tag));
}

uint8_t* CdxFile::pageForWrite(uint32_t offset, const std::string& tag) {
    uint8_t* p = heldPage(offset, tag);
    markDirty(offset);
    changed_ = true;
    if (auto it = nodes_.find(offset); it != nodes_.end()) {
        retire(std::move(it->second));
        nodes_.erase(it);
    }
    return p;
}

uint8_t* CdxFile::pageForPatch(uint32_t offset, const std::string& tag) {
    uint8_t* p = heldPage(offset, tag);
    markDirty(offset);
    changed_ = true;
    return p;
}

Node& CdxFile::nodeForPatch(uint32_t offset, int keyLen, const std::string& tag) {
    auto& slot = nodes_.at(offset);
    if (slot->keyLen != keyLen)
        sharedByTags(offset, tag);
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
    if (it != nodes_.end()) {
        if (it->second->keyLen != keyLen)
            sharedByTags(offset, tag);
        return it->second;
    }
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
    n->keyLen = keyLen;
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

void CdxFile::sharedByTags(uint32_t offset, const std::string& tag) const {
    throw IndexError(
        path_, tag,
        "the page at offset " + std::to_string(offset) + " belongs to a tag of another key length");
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
    n.keyLen = keyLen;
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
    pages_.get(offset).fill(0);
    markDirty(offset);
    return offset;
}

uint32_t CdxFile::allocateHeader() {
    uint32_t offset = size_;
    size_ += kHeaderSize;
    pages_.get(offset).fill(0);
    pages_.get(offset + kPageSize).fill(0);
    markDirty(offset);
    markDirty(offset + kPageSize);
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
