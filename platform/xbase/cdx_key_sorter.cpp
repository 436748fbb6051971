#include "platform/xbase/cdx_key_sorter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/xbase/cdx_error.h"

namespace xbase::cdx {

namespace {

constexpr size_t kOutBytes = 1 << 20;   // gathered before one write to the temporary file
constexpr size_t kMinReadBytes = 4096;  // read-back buffer of a run, unless the budget is tinier
constexpr size_t kMinCapacity = 16;     // records a run holds at the least

uint64_t prefixOf(const char* rec, size_t stride) {
    uint8_t b[8] = {};
    std::memcpy(b, rec, std::min<size_t>(8, stride));
    uint64_t v = 0;
    for (uint8_t x : b)
        v = (v << 8) | x;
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
    size_t pos = 0, len = 0;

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
    if (items_.size() == capacity_)
        spill();
    if (items_.capacity() == 0) {
        // Reserved whole at once: the memory is only touched as keys come, and never grows twice over.
        items_.reserve(capacity_);
        buf_.reserve(capacity_ * stride_);
    }
    const size_t at = buf_.size();
    buf_.resize(at + stride_);
    char* r = buf_.data() + at;
    std::memcpy(r, key.data(), size_t(keyLen_));
    for (int i = 0; i < 4; ++i)
        r[size_t(keyLen_) + size_t(i)] = char(rec >> (24 - 8 * i));
    items_.push_back(Item{prefixOf(r, stride_), uint32_t(at)});
    ++added_;
}

// Sorts by eight bytes at a time: items whose bytes so far are equal are sorted again by their next
// eight. Keys of one table often share long beginnings (names of one firm, dates of one year), and
// comparing whole keys would then reach into the records for nearly every comparison; this way each
// item's record is read once per eight bytes its run shares with others.
template <typename Item>
void sortByDigits(Item* first, Item* last, const char* base, size_t stride, size_t depth) {
    std::sort(first, last, [](const Item& a, const Item& b) { return a.prefix < b.prefix; });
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

void KeySorter::sortBuffer() {
    sortByDigits(items_.data(), items_.data() + items_.size(), buf_.data(), stride_, 0);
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
    if (items_.empty())
        return;
    if (fd_ < 0) {
        fd_ = openTemporary(tempDir_);
        out_.reserve(kOutBytes);
    }
    sortBuffer();
    auto run = std::make_unique<Run>();
    run->next = fileEnd_ + out_.size();
    for (const Item& it : items_)
        writeOut(buf_.data() + it.at, stride_);
    flushOut();
    run->end = fileEnd_;
    runs_.push_back(std::move(run));
    items_.clear();
    buf_.clear();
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
    std::vector<char>().swap(buf_);
    std::vector<Item>().swap(items_);
    std::vector<char>().swap(out_);
    // The budget is shared out among the runs for reading them back.
    size_t per = std::max(budget_ / runs_.size(), std::min(kMinReadBytes, budget_));
    per = std::max(stride_, per / stride_ * stride_);
    auto greater = [this](size_t a, size_t b) { return runAfter(a, b); };
    for (size_t i = 0; i < runs_.size(); ++i) {
        runs_[i]->buf.resize(per);
        refill(*runs_[i]);  // a run holds at least one record
        heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), greater);
}

bool KeySorter::runAfter(size_t a, size_t b) const {
    return std::memcmp(runs_[a]->current(), runs_[b]->current(), stride_) > 0;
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
}

// The smallest record left, or false when none is.
bool KeySorter::nextRecord(const char*& rec) {
    if (runs_.empty()) {
        if (cursor_ >= items_.size())
            return false;
        rec = buf_.data() + items_[cursor_++].at;
        return true;
    }
    if (heap_.empty())
        return false;
    auto greater = [this](size_t a, size_t b) { return runAfter(a, b); };
    std::pop_heap(heap_.begin(), heap_.end(), greater);
    Run& r = *runs_[heap_.back()];
    last_.assign(r.current(), r.current() + stride_);
    rec = last_.data();
    r.pos += stride_;
    if (r.pos == r.len)
        refill(r);
    if (r.len == 0) {
        heap_.pop_back();
        std::vector<char>().swap(r.buf);
    } else {
        std::push_heap(heap_.begin(), heap_.end(), greater);
    }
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
