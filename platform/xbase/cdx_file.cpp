#include "platform/xbase/cdx_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

// The index lock is one byte far beyond any real page, so it never hides file content from readers
// that do not lock.
constexpr off_t kLockByte = 0x7FFFFFFE;
constexpr size_t kCacheLimit = 4096;  // pages kept between sessions

[[noreturn]] void ioFail(const std::string& path, const std::string& what) {
    throw IndexError(path, "", what + ": " + std::strerror(errno));
}

}  // namespace

CdxFile::CdxFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly) {}

CdxFile::~CdxFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool readOnly) {
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) ioFail(path, "cannot open the index");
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
    if (fd < 0) ioFail(path, "cannot create the index");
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
        if (errno != EINTR) ioFail(path_, "cannot lock the index");
    }
}

void CdxFile::begin(bool write) {
    if (write && readOnly_) throw IndexError(path_, "", "the index is open read-only");
    if (depth_ == 0) {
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
    if (--depth_ > 0) return;
    try {
        if (!dirty_.empty()) flush();
    } catch (...) {
        lock(F_UNLCK);
        throw;
    }
    lock(F_UNLCK);
    writing_ = false;
    trimCache();
}

void CdxFile::refreshAfterLock() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioFail(path_, "cannot read the index");
    size_ = st.st_size > 0xFFFFFE00 ? 0xFFFFFE00u : uint32_t(st.st_size);
    uint8_t v[4] = {};
    if (::pread(fd_, v, 4, kHdrVersion) != 4) {
        pages_.clear();
        nodes_.clear();
        throw IndexError(path_, "", "the index file is truncated");
    }
    uint32_t now = getLe32(v);
    if (now != version_ || pages_.empty()) {
        pages_.clear();
        nodes_.clear();
        version_ = now;
    }
}

void CdxFile::flush() {
    // Bump the change counter with the pages it covers, so other processes drop what they cached.
    uint8_t* head = pageForWrite(0, "");
    version_ += 1;
    putLe32(head + kHdrVersion, version_);
    for (uint32_t offset : dirty_) {
        const auto& p = pages_.at(offset);
        if (::pwrite(fd_, p.data(), kPageSize, offset) != ssize_t(kPageSize)) {
            dirty_.clear();
            pages_.clear();
            nodes_.clear();
            ioFail(path_, "cannot write the index");
        }
    }
    dirty_.clear();
}

void CdxFile::trimCache() {
    if (pages_.size() > kCacheLimit) {
        pages_.clear();
        nodes_.clear();
    } else if (nodes_.size() > kCacheLimit) {
        nodes_.clear();
    }
}

void CdxFile::checkOffset(uint32_t offset, const std::string& tag) const {
    if (offset % kPageSize != 0 || offset > size_ - kPageSize || size_ < kPageSize)
        throw IndexError(path_, tag, "page pointer " + std::to_string(offset) + " lies outside the file");
}

const uint8_t* CdxFile::page(uint32_t offset, const std::string& tag) {
    auto it = pages_.find(offset);
    if (it != pages_.end()) return it->second.data();
    checkOffset(offset, tag);
    auto& p = pages_[offset];
    ssize_t got = ::pread(fd_, p.data(), kPageSize, offset);
    ++diskReads;
    if (got != ssize_t(kPageSize)) {
        pages_.erase(offset);
        if (got < 0) ioFail(path_, "cannot read the index");
        throw IndexError(path_, tag, "the index file is truncated");
    }
    return p.data();
}

uint8_t* CdxFile::pageForWrite(uint32_t offset, const std::string& tag) {
    page(offset, tag);
    dirty_.insert(offset);
    nodes_.erase(offset);
    return pages_[offset].data();
}

std::shared_ptr<const Node> CdxFile::node(uint32_t offset, int keyLen, uint8_t pad, const std::string& tag) {
    ++nodeFetches;
    if (offset < kHeaderSize) throw IndexError(path_, tag, "a tree pointer points into the file header");
    auto it = nodes_.find(offset);
    if (it != nodes_.end()) return it->second;
    auto n = std::make_shared<Node>();
    std::string problem;
    if (!decodeNode(page(offset, tag), keyLen, pad, *n, problem))
        throw IndexError(path_, tag, problem + " at offset " + std::to_string(offset));
    nodes_[offset] = n;
    return n;
}

bool CdxFile::putNode(uint32_t offset, const Node& n, int keyLen, uint8_t pad, const std::string& tag) {
    std::array<uint8_t, kPageSize> buf;
    if (n.isLeaf()) {
        if (!encodeLeaf(n, keyLen, pad, buf.data())) return false;
    } else {
        encodeInterior(n, keyLen, buf.data());
    }
    uint8_t* p = pageForWrite(offset, tag);
    std::memcpy(p, buf.data(), kPageSize);
    nodes_[offset] = std::make_shared<Node>(n);
    return true;
}

uint32_t CdxFile::allocatePage() {
    uint8_t* head = pageForWrite(0, "");
    uint32_t free = getLe32(head + kHdrFree);
    if (free != 0 && free != kNone) {
        checkOffset(free, "");
        if (free < kHeaderSize) throw IndexError(path_, "", "the free-page list points into the header");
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
