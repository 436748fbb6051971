#include "platform/xbase/cdx_key_sorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

constexpr size_t kOutBytes = 1 << 20;   // gathered before one write to the temporary file
constexpr size_t kMinReadBytes = 4096;  // read-back buffer of a run, unless the budget is tinier
constexpr size_t kMinCapacity = 16;     // records a run holds at the least

// The first eight of `n` bytes as a big-endian number (fewer bytes are padded with zeros): numbers
// compare as the bytes do.
uint64_t prefixOf(const char* rec, size_t n) {
    uint64_t v = 0;
    if (n >= 8) {
        std::memcpy(&v, rec, 8);
        return __builtin_bswap64(v);
    }
    for (size_t i = 0; i < 8; ++i)
        v = (v << 8) | (i < n ? uint8_t(rec[i]) : 0u);
    return v;
}

[[noreturn]] void tempFail(const std::filesystem::path& dir, const char* what) {
    throw IndexError(dir.string(), "", std::string(what) + ": " + std::strerror(errno));
}

// A temporary file nobody can reach by name: O_TMPFILE where the file system has it, else a file
// unlinked right after it is made.
int openTemporary(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = (dir / "vksortXXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        tempFail(dir, "cannot create a temporary file for sorting keys");
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

// A sorted run in the temporary file, read back a buffer at a time.
struct KeySorter::Run {
    uint64_t next = 0;  // file offset of the next unread record
    uint64_t end = 0;
    std::vector<char> buf;
    size_t pos = 0, len = 0;  // len 0: the run is through
    uint64_t prefix = 0;      // of the current record, for quick comparisons

    const char* current() const { return buf.data() + pos; }
};

KeySorter::KeySorter(int keyLen, bool unique, size_t budget, std::filesystem::path tempDir)
    : keyLen_(keyLen),
      stride_(size_t(keyLen) + 4),
      unique_(unique),
      budget_(budget),
      capacity_(std::clamp(budget / (stride_ + sizeof(Item)), kMinCapacity, size_t(UINT32_MAX) / stride_)),
      tempDir_(tempDir.empty() ? std::filesystem::path(".") : std::move(tempDir)) {}

KeySorter::~KeySorter() {
    if (fd_ >= 0)
        ::close(fd_);
}

void KeySorter::add(std::string_view key, uint32_t rec) {
    std::memcpy(place(rec), key.data(), size_t(keyLen_));
}

char* KeySorter::place(uint32_t rec) {
    if (held_ == capacity_)
        spill();
    if (!buf_) {
        // Taken whole at once and never filled ahead: the memory is only touched as keys come.
        buf_.reset(new char[capacity_ * stride_]);
        items_.reserve(capacity_);
    }
    char* r = buf_.get() + held_ * stride_;
    for (int i = 0; i < 4; ++i)
        r[size_t(keyLen_) + size_t(i)] = char(rec >> (24 - 8 * i));
    ++held_;
    ++added_;
    return r;
}

namespace {

constexpr size_t kRadixLeast = 48;  // fewer items are sorted by comparison

// Sorts by the prefixes' bytes, the highest first, in place: each item is moved straight to the bucket
// of its byte, and each bucket is then sorted by the bytes after it.
template <typename Item>
void radixSort(Item* a, size_t n) {
    if (n < kRadixLeast) {
        std::sort(a, a + n, [](const Item& x, const Item& y) { return x.prefix < y.prefix; });
        return;
    }
    // Bytes that all items share need no pass: the sorting starts at the highest that differs.
    uint64_t differ = 0;
    for (size_t i = 1; i < n; ++i)
        differ |= a[i].prefix ^ a[0].prefix;
    if (differ == 0)
        return;
    const int shift = (63 - std::countl_zero(differ)) / 8 * 8;
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i)
        ++count[(a[i].prefix >> shift) & 0xFF];
    size_t next[256], end[256];
    size_t at = 0;
    for (int b = 0; b < 256; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (int b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
            Item x = a[next[b]];
            size_t d = (x.prefix >> shift) & 0xFF;
            while (d != size_t(b)) {
                std::swap(x, a[next[d]++]);
                d = (x.prefix >> shift) & 0xFF;
            }
            a[next[b]++] = x;
        }
    }
    if (shift == 0)
        return;
    size_t from = 0;
    for (int b = 0; b < 256; ++b) {
        if (count[b] > 1)
            radixSort(a + from, count[b]);
        from += count[b];
    }
}

// Sorts by eight bytes at a time: items whose bytes so far are equal are sorted again by their next
// eight. Keys of one table often share long beginnings (names of one firm, dates of one year), and
// comparing whole keys would then reach into the records for nearly every comparison; this way each
// item's record is read once per eight bytes its run shares with others.
template <typename Item>
void sortByDigits(Item* first, Item* last, const char* base, size_t stride, size_t depth) {
    radixSort(first, size_t(last - first));
    if (depth + 8 >= stride)
        return;
    for (Item* run = first; run != last;) {
        Item* end = run + 1;
        while (end != last && end->prefix == run->prefix)
            ++end;
        if (end - run > 1) {
            for (Item* i = run; i != end; ++i)
                i->prefix = prefixOf(base + i->at + depth + 8, stride - depth - 8);
            sortByDigits(run, end, base, stride, depth + 8);
        }
        run = end;
    }
}

}  // namespace

void KeySorter::sortBuffer() {
    items_.clear();  // its room was taken whole with the buffer's
    const char* base = buf_.get();
    for (size_t at = 0; at < held_ * stride_; at += stride_)
        items_.push_back(Item{prefixOf(base + at, stride_), uint32_t(at)});
    sortByDigits(items_.data(), items_.data() + items_.size(), base, stride_, 0);
}

void KeySorter::writeOut(const char* data, size_t n) {
    if (out_.size() + n > kOutBytes)
        flushOut();
    out_.insert(out_.end(), data, data + n);
}

void KeySorter::flushOut() {
    size_t done = 0;
    while (done < out_.size()) {
        ssize_t w = ::pwrite(fd_, out_.data() + done, out_.size() - done, off_t(fileEnd_ + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            tempFail(tempDir_, "cannot write the temporary file for sorting keys");
        done += size_t(w);
    }
    fileEnd_ += out_.size();
    out_.clear();
}

void KeySorter::spill() {
    if (held_ == 0)
        return;
    if (fd_ < 0) {
        fd_ = openTemporary(tempDir_);
        out_.reserve(kOutBytes);
    }
    sortBuffer();
    auto run = std::make_unique<Run>();
    run->next = fileEnd_ + out_.size();
    for (const Item& it : items_)
        writeOut(buf_.get() + it.at, stride_);
    flushOut();
    run->end = fileEnd_;
    runs_.push_back(std::move(run));
    items_.clear();
    held_ = 0;
}

void KeySorter::finish() {
    if (finished_)
        return;
    finished_ = true;
    if (runs_.empty()) {
        sortBuffer();
        return;
    }
    spill();
    buf_.reset();
    std::vector<Item>().swap(items_);
    std::vector<char>().swap(out_);
    // The budget is shared out among the runs for reading them back.
    size_t per = std::max(budget_ / runs_.size(), std::min(kMinReadBytes, budget_));
    per = std::max(stride_, per / stride_ * stride_);
    for (auto& run : runs_) {
        run->buf.resize(per);
        refill(*run);  // a run holds at least one record
    }
    // The runs meet in a tournament: each inner node keeps the run that lost the match there, and the
    // winner of all goes to tree_[0]. Run i plays from leaf i + k; a node plays once both of its sides
    // have sent up their winner.
    const size_t k = runs_.size();
    tree_.assign(k, kNoRun);
    for (size_t i = 0; i < k; ++i) {
        size_t w = i;
        size_t p = (i + k) / 2;
        for (; p > 0; p /= 2) {
            if (tree_[p] == kNoRun) {
                tree_[p] = w;
                break;
            }
            if (runBefore(tree_[p], w))
                std::swap(tree_[p], w);
        }
        if (p == 0)
            tree_[0] = w;
    }
}

// Whether run a's current record sorts before run b's; a run that is through sorts after all others.
bool KeySorter::runBefore(size_t a, size_t b) const {
    const Run& x = *runs_[a];
    const Run& y = *runs_[b];
    if (x.len == 0)
        return false;
    if (y.len == 0)
        return true;
    if (x.prefix != y.prefix)
        return x.prefix < y.prefix;
    // Runs meet near one key, so the first eight bytes are often alike: the rest goes eight at a time.
    const char* p = x.current();
    const char* q = y.current();
    size_t i = 8;
    for (; i + 8 <= stride_; i += 8) {
        const uint64_t u = prefixOf(p + i, 8), v = prefixOf(q + i, 8);
        if (u != v)
            return u < v;
    }
    return i < stride_ && std::memcmp(p + i, q + i, stride_ - i) < 0;
}

void KeySorter::refill(Run& r) {
    const size_t want = size_t(std::min<uint64_t>(r.buf.size(), r.end - r.next));
    size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(fd_, r.buf.data() + got, want - got, off_t(r.next + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            tempFail(tempDir_, "cannot read the temporary file for sorting keys");
        got += size_t(n);
    }
    r.next += got;
    r.pos = 0;
    r.len = got;
    if (got == 0)
        std::vector<char>().swap(r.buf);
    else
        r.prefix = prefixOf(r.current(), stride_);
}

// The smallest record left, or false when none is.
bool KeySorter::nextRecord(const char*& rec) {
    if (runs_.empty()) {
        if (cursor_ >= items_.size())
            return false;
        rec = buf_.get() + items_[cursor_++].at;
        return true;
    }
    if (tree_.empty())
        return false;
    // The record given last stays in its run's buffer until now: that run moves on first, and plays its
    // way up from its leaf against the losers on the path.
    size_t w = tree_[0];
    if (advance_) {
        Run& r = *runs_[w];
        r.pos += stride_;
        if (r.pos == r.len)
            refill(r);
        else
            r.prefix = prefixOf(r.current(), stride_);
        const size_t k = runs_.size();
        for (size_t p = (w + k) / 2; p > 0; p /= 2)
            if (runBefore(tree_[p], w))
                std::swap(tree_[p], w);
        tree_[0] = w;
    }
    const Run& r = *runs_[w];
    if (r.len == 0)
        return false;  // the best run is through: so are all
    rec = r.current();
    advance_ = true;
    return true;
}

bool KeySorter::next(std::string_view& key, uint32_t& rec) {
    if (!finished_)
        finish();
    const size_t keyLen = size_t(keyLen_);
    for (;;) {
        const char* r;
        if (!nextRecord(r))
            return false;
        if (unique_) {
            // The first record of each key only: it sorts before the others with that key.
            if (haveLast_ && std::memcmp(lastKey_.data(), r, keyLen) == 0)
                continue;
            lastKey_.assign(r, keyLen);
            haveLast_ = true;
        }
        key = std::string_view(r, keyLen);
        rec = (uint32_t(uint8_t(r[keyLen])) << 24) | (uint32_t(uint8_t(r[keyLen + 1])) << 16) |
              (uint32_t(uint8_t(r[keyLen + 2])) << 8) | uint32_t(uint8_t(r[keyLen + 3]));
        return true;
    }
}

}  // namespace xbase::cdx
