#include "platform/xbase/cdx_index_set.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <sched.h>
#include <unistd.h>

#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_key_sorter.h"
#include "platform/xbase/cdx_tag_walk.h"
#include "platform/xbase/number_text.h"
#include "platform/xbase/pack_files.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/table_internals.h"

namespace xbase {

namespace fs = std::filesystem;
using cdx::CdxFile;
using cdx::CdxTag;
using cdx::Entry;
using cdx::KeyType;
using cdx::Position;

struct CdxIndexSet::TagState {
    CdxTag* tag = nullptr;
    Expression key;
    std::optional<Expression> forExpr;
    int soleField = -1;  // the one field the key expression reads, if it reads exactly one

    bool descending() const { return tag->info().descending; }
    int keyLen() const { return tag->info().keyLen; }
};

namespace {

constexpr uint32_t kLastRec = UINT32_MAX;

KeyType keyTypeOf(Type t) {
    return KeyType(char(t));
}

int keyLenFor(const Expression& e) {
    switch (e.type()) {
        case Type::Numeric:
        case Type::Date:
            return cdx::kNumericKeyLen;
        case Type::Logical:
            return cdx::kLogicalKeyLen;
        case Type::Character:
            break;
    }
    return std::clamp(e.width(), 1, cdx::kMaxKeyLen);
}

std::string encodeKey(const ValueRef& v, int keyLen) {
    switch (v.type) {
        case Type::Character:
            return cdx::encodeCharacter(v.text, keyLen);
        case Type::Numeric:
            return cdx::encodeNumber(v.number);
        case Type::Date:
            return cdx::encodeDate(v.date.dayNumber());
        case Type::Logical:
            return cdx::encodeLogical(v.logical);
    }
    return {};
}

// The fields an expression names: identifiers that are neither function names (followed by "(") nor
// dotted operators (.AND.) nor inside string literals.
std::vector<int> fieldsNamedIn(const std::string& text, const std::vector<FieldDescriptor>& fields) {
    std::vector<int> out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t end = text.find(close, i + 1);
            i = end == std::string::npos ? text.size() : end + 1;
            continue;
        }
        if (std::isalpha(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < text.size() && (std::isalnum(uint8_t(text[j])) || text[j] == '_'))
                ++j;
            std::string word = cdx::upperAscii(text.substr(i, j - i));
            size_t k = j;
            while (k < text.size() && text[k] == ' ')
                ++k;
            bool call = k < text.size() && text[k] == '(';
            bool dotted = i > 0 && text[i - 1] == '.';
            if (!call && !dotted) {
                for (size_t f = 0; f < fields.size(); ++f)
                    if (fields[f].name == word && std::find(out.begin(), out.end(), int(f)) == out.end())
                        out.push_back(int(f));
            }
            i = j;
            continue;
        }
        ++i;
    }
    return out;
}

struct BuildTag {
    TagSpec spec;
    Expression key;
    std::optional<Expression> forExpr;
    int keyLen = 0;
};

// Memory a build holds for keys, all tags together; beyond it keys are sorted in runs on disk.
size_t buildMemoryBudget = size_t(16) << 20;
// Threads that gather keys in a build of several tags; 0: as many as there are cores.
unsigned buildThreads = 0;

unsigned threadsForBuild() {
    if (buildThreads)
        return buildThreads;
    // The cores this process may run on, where it is held to some of the machine's.
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return unsigned(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

// What a build gathers for one tag.
struct TagKeys {
    const Expression* key;
    const Expression* forExpr;  // null: every record
    int keyLen;
    bool unique;
};

// The key `encodeKey` makes, written straight into the `keyLen` bytes at `out`.
void encodeKeyInto(const ValueRef& v, int keyLen, char* out) {
    const size_t len = size_t(keyLen);
    if (v.type == Type::Character) {
        const size_t n = std::min(v.text.size(), len);
        std::memcpy(out, v.text.data(), n);
        std::memset(out + n, ' ', len - n);
        return;
    }
    const std::string key = encodeKey(v, keyLen);
    const size_t n = std::min(key.size(), len);
    std::memcpy(out, key.data(), n);
    std::memset(out + n, 0, len - n);
}

void addKey(const TagKeys& t, cdx::KeySorter& sorter, const RecordView& view) {
    if (t.forExpr && !t.forExpr->isTrue(view))
        return;
    encodeKeyInto(t.key->evaluate(view), t.keyLen, sorter.place(view.recno));
}

// Shares the tags out among `lanes` threads, the longest keys (the costliest) first, each to the lane
// with the least work so far; the first lane, which the calling thread runs, has the least.
std::vector<std::vector<size_t>> shareOut(const std::vector<TagKeys>& tags, size_t lanes) {
    std::vector<size_t> order(tags.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return tags[a].keyLen > tags[b].keyLen; });
    std::vector<std::pair<size_t, std::vector<size_t>>> load(lanes);
    for (size_t t : order) {
        auto least = std::min_element(load.begin(), load.end(),
                                      [](const auto& a, const auto& b) { return a.first < b.first; });
        least->first += size_t(tags[t].keyLen) + 16;
        least->second.push_back(t);
    }
    std::stable_sort(load.begin(), load.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<size_t>> out;
    for (auto& l : load)
        out.push_back(std::move(l.second));
    return out;
}

// Keys taken from `source` on a thread of their own and handed on a block at a time, so that the merge
// of a tag's sorted runs goes on beside the writing of its pages. Only that thread touches `source`
// until this is gone; a failure there comes out of next().
class KeysReadAhead : public cdx::SortedKeys {
public:
    KeysReadAhead(cdx::SortedKeys& source, int keyLen)
        : source_(source),
          keyLen_(size_t(keyLen)),
          stride_(size_t(keyLen) + sizeof(uint32_t)),
          perBlock_(std::max<size_t>(1, kBlockBytes / stride_)),
          blocks_(kBlocks) {
        for (auto& b : blocks_)
            b.bytes.resize(perBlock_ * stride_);
        thread_ = std::thread([this] { produce(); });
    }
    ~KeysReadAhead() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        emptied_.notify_all();
        thread_.join();
    }
    KeysReadAhead(const KeysReadAhead&) = delete;
    KeysReadAhead& operator=(const KeysReadAhead&) = delete;

    bool next(std::string_view& key, uint32_t& rec) override {
        for (;;) {
            if (holding_) {
                const Block& b = blocks_[taken_ % kBlocks];
                if (pos_ < b.count) {
                    const char* r = b.bytes.data() + pos_ * stride_;
                    key = std::string_view(r, keyLen_);
                    std::memcpy(&rec, r + keyLen_, sizeof rec);
                    ++pos_;
                    return true;
                }
                if (b.last)
                    return false;
                {
                    std::lock_guard lock(mutex_);
                    ++taken_;
                }
                emptied_.notify_one();
                holding_ = false;
                pos_ = 0;
            }
            std::unique_lock lock(mutex_);
            filled_.wait(lock, [&] { return filledCount_ > taken_ || failure_; });
            if (filledCount_ <= taken_)
                std::rethrow_exception(failure_);
            holding_ = true;
        }
    }

private:
    static constexpr size_t kBlocks = 4;
    static constexpr size_t kBlockBytes = 128 * 1024;
    struct Block {
        std::vector<char> bytes;
        size_t count = 0;
        bool last = false;  // the source has no more after this block's
    };

    void produce() {
        try {
            for (size_t n = 0;; ++n) {
                {
                    std::unique_lock lock(mutex_);
                    emptied_.wait(lock, [&] { return stop_ || n - taken_ < kBlocks; });
                    if (stop_)
                        return;
                }
                Block& b = blocks_[n % kBlocks];
                b.count = 0;
                b.last = false;
                std::string_view key;
                uint32_t rec = 0;
                while (b.count < perBlock_) {
                    if (!source_.next(key, rec)) {
                        b.last = true;
                        break;
                    }
                    if (key.size() != keyLen_)
                        throw Error("a key of another length than the tag's");
                    char* r = b.bytes.data() + b.count * stride_;
                    std::memcpy(r, key.data(), keyLen_);
                    std::memcpy(r + keyLen_, &rec, sizeof rec);
                    ++b.count;
                }
                {
                    std::lock_guard lock(mutex_);
                    filledCount_ = n + 1;
                }
                filled_.notify_one();
                if (b.last)
                    return;
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
            }
            filled_.notify_one();
        }
    }

    cdx::SortedKeys& source_;
    const size_t keyLen_, stride_, perBlock_;
    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable filled_, emptied_;
    size_t filledCount_ = 0;  // blocks filled so far
    size_t taken_ = 0;        // blocks the reader is through with
    bool stop_ = false;
    std::exception_ptr failure_;
    bool holding_ = false;  // the reader is in block taken_
    size_t pos_ = 0;
    std::thread thread_;
};

// The keys of several sorted sources in one order, the sources' own orders merged in a tournament as
// the sorter merges its runs; a unique tag keeps the first record of each key.
class MergedKeys : public cdx::SortedKeys {
public:
    MergedKeys(std::vector<cdx::SortedKeys*> sources, bool unique)
        : sources_(std::move(sources)), heads_(sources_.size()), unique_(unique) {
        for (size_t i = 0; i < sources_.size(); ++i)
            heads_[i].live = sources_[i]->next(heads_[i].key, heads_[i].rec);
        // Source i plays from leaf i + k; each inner node keeps the loser of the match there.
        const size_t k = sources_.size();
        tree_.assign(std::max<size_t>(k, 1), kNone);
        for (size_t i = 0; i < k; ++i) {
            size_t w = i;
            size_t p = (i + k) / 2;
            for (; p > 0; p /= 2) {
                if (tree_[p] == kNone) {
                    tree_[p] = w;
                    break;
                }
                if (before(tree_[p], w))
                    std::swap(tree_[p], w);
            }
            if (p == 0)
                tree_[0] = w;
        }
    }

    bool next(std::string_view& key, uint32_t& rec) override {
        for (;;) {
            if (sources_.empty())
                return false;
            size_t w = tree_[0];
            if (advance_) {
                // The key given last stays valid until now: its source moves on only here.
                Head& h = heads_[w];
                h.live = sources_[w]->next(h.key, h.rec);
                for (size_t p = (w + sources_.size()) / 2; p > 0; p /= 2)
                    if (before(tree_[p], w))
                        std::swap(tree_[p], w);
                tree_[0] = w;
            }
            const Head& h = heads_[w];
            if (!h.live)
                return false;
            advance_ = true;
            if (unique_) {
                if (haveLast_ && last_ == h.key)
                    continue;
                last_.assign(h.key);
                haveLast_ = true;
            }
            key = h.key;
            rec = h.rec;
            return true;
        }
    }

private:
    static constexpr size_t kNone = SIZE_MAX;
    struct Head {
        std::string_view key;
        uint32_t rec = 0;
        bool live = false;
    };
    bool before(size_t a, size_t b) const {
        const Head& x = heads_[a];
        const Head& y = heads_[b];
        if (!x.live)
            return false;
        if (!y.live)
            return true;
        const int c = x.key.compare(y.key);
        return c != 0 ? c < 0 : x.rec < y.rec;
    }

    std::vector<cdx::SortedKeys*> sources_;
    std::vector<Head> heads_;
    std::vector<size_t> tree_;
    bool advance_ = false;
    const bool unique_;
    std::string last_;
    bool haveLast_ = false;
};

// The keys of every tag, read from the table once and sorted within the memory budget (of every record,
// deleted ones too).
//
// The work is shared out among threads ("lanes") when there are several cores. A lane takes whole tags,
// or, when there are cores to spare on a large table, one stretch of the records for one tag, whose
// keys are then merged from the stretches' own merges; no expression or sorter is ever used by two
// threads. Each lane reads its records on its own (from the system's cache the
// reading is cheap beside the keys) and none waits for another. The calling thread runs the first lane,
// and alone calls `tick` and `eachRecord` (which sees every record, whatever the lane's stretch); the
// others may still be at work when it is through, and a tag's keys are waited for when they are wanted,
// so the first tags can be written while the last are sorted. Every tag comes out as one thread would
// gather it.
class KeyGathering {
public:
    KeyGathering(Table& table, const std::vector<TagKeys>& tags, uint32_t count, const fs::path& tempDir)
        : table_(table), count_(count) {
        const size_t threads = threadsForBuild();
        size_t stretches = 1;
        // Stretches cost threads and merges of their own: worth it with cores to spare.
        if (!tags.empty())
            stretches =
                std::min({threads / (2 * tags.size()), kMostStretches, size_t(count / kLeastStretch)});
        stretches = std::max<size_t>(stretches, 1);
        const size_t share = buildMemoryBudget / std::max<size_t>(1, tags.size() * stretches);
        for (const auto& t : tags)
            sorters_.push_back(std::make_unique<cdx::KeySorter>(t.keyLen, t.unique, share, tempDir));
        lanesOf_.resize(tags.size());
        for (const auto& t : tags)
            tagUnique_.push_back(t.unique);
        if (stretches > 1) {
            // Tag t's stretch s (after the first) is sorted by sorters_[tags + t * (stretches - 1) + s - 1].
            for (size_t s = 0; s < stretches; ++s)
                for (size_t t = 0; t < tags.size(); ++t) {
                    size_t sorter = t;
                    TagKeys keys = tags[t];
                    if (s > 0) {
                        sorter = sorters_.size();
                        sorters_.push_back(
                            std::make_unique<cdx::KeySorter>(keys.keyLen, keys.unique, share, tempDir));
                        // An expression is evaluated by one thread only: this stretch's lane has its own.
                        keys.key = &copies_.emplace_back(table.compile(keys.key->text()));
                        if (keys.forExpr)
                            keys.forExpr = &copies_.emplace_back(table.compile(keys.forExpr->text()));
                    }
                    lanesOf_[t].push_back(lanes_.size());
                    lanes_.push_back(Lane{uint32_t(uint64_t(count) * s / stretches) + 1,
                                          uint32_t(uint64_t(count) * (s + 1) / stretches),
                                          {{t, sorter, keys}}});
                }
            split_ = true;
            stretches_.resize(tags.size());
        } else {
            const auto shared =
                shareOut(tags, std::clamp<size_t>(threads, 1, std::max<size_t>(1, tags.size())));
            for (const auto& mine : shared) {
                Lane lane{1, count, {}};
                for (size_t t : mine) {
                    lane.work.push_back({t, t, tags[t]});
                    lanesOf_[t].push_back(lanes_.size());
                }
                lanes_.push_back(std::move(lane));
            }
        }
        failures_.resize(lanes_.size());
        through_.resize(lanes_.size());
    }
    ~KeyGathering() { joinAll(); }
    KeyGathering(const KeyGathering&) = delete;
    KeyGathering& operator=(const KeyGathering&) = delete;

    // Reads the table for the calling thread's lane while the other lanes read it for theirs. `tick` is
    // told the records read now and then and stops the reading by returning false; then this returns
    // false too. A lane's failure comes out here or when its keys are wanted.
    bool run(const std::function<bool(uint32_t)>& tick, const CdxIndexSet::RecordVisitor& eachRecord) {
        if (lanes_.size() > 1) {
            // A scan of no records writes what the table holds pending; from then on scans only read
            // it, and several may run at once.
            TableInternals::scan(table_, 1, 0, [](uint32_t, std::span<const char>) { return true; });
            others_.reserve(lanes_.size() - 1);
            try {
                for (size_t lane = 1; lane < lanes_.size(); ++lane)
                    others_.emplace_back([this, lane] {
                        try {
                            through_[lane] = gather(lane, {}, {});
                        } catch (...) {
                            failures_[lane] = std::current_exception();
                            stop_ = true;
                        }
                    });
            } catch (...) {
                joinAll();
                throw;
            }
        }
        try {
            through_[0] = gather(0, tick, eachRecord);
        } catch (...) {
            joinAll();
            throw;
        }
        if (!through_[0]) {
            joinAll();
            rethrowFailure();  // a lane's failure stopped this one
        }
        return through_[0];
    }

    // Tag i's keys, in order, once its lanes are through (after a run that returned true). The keys of
    // a tag shared out in stretches are merged from theirs, each stretch's merged on its own thread.
    cdx::SortedKeys& keys(size_t i) {
        for (size_t lane : lanesOf_[i]) {
            if (lane > 0 && others_[lane - 1].joinable())
                others_[lane - 1].join();
            if (!through_[lane]) {
                joinAll();
                rethrowFailure();
                throw Error("the keys of tag " + std::to_string(i + 1) + " were not all read");
            }
        }
        if (!split_)
            return *sorters_[i];
        Stretches& st = stretches_[i];
        std::vector<cdx::SortedKeys*> sources;
        for (size_t lane : lanesOf_[i])
            for (const Work& w : lanes_[lane].work) {
                st.ahead.push_back(std::make_unique<KeysReadAhead>(*sorters_[w.sorter], w.keys.keyLen));
                sources.push_back(st.ahead.back().get());
            }
        st.merged.emplace(std::move(sources), tagUnique_[i]);
        return *st.merged;
    }
    // The keys tag i was given (a unique tag's repeated ones too), once its lanes are through.
    uint64_t count(size_t i) const {
        uint64_t n = 0;
        for (size_t lane : lanesOf_[i])
            for (const Work& w : lanes_[lane].work)
                if (w.tag == i)
                    n += sorters_[w.sorter]->count();
        return n;
    }
    // Tag i's keys are written: their threads end and their memory goes.
    void release(size_t i) {
        if (split_) {
            stretches_[i].merged.reset();
            stretches_[i].ahead.clear();
        }
        for (size_t lane : lanesOf_[i])
            for (const Work& w : lanes_[lane].work)
                if (w.tag == i)
                    sorters_[w.sorter].reset();
    }

private:
    static constexpr size_t kMostStretches = 4;
    static constexpr uint32_t kLeastStretch = 4096;  // records
    struct Work {
        size_t tag;
        size_t sorter;
        TagKeys keys;  // the tag's, or copies of its expressions for this lane alone
    };
    struct Lane {
        uint32_t first, last;  // the records it computes keys of
        std::vector<Work> work;
    };

    bool gather(size_t lane, const std::function<bool(uint32_t)>& tick,
                const CdxIndexSet::RecordVisitor& eachRecord) {
        const Lane& mine = lanes_[lane];
        const bool read = TableInternals::scan(
            table_, eachRecord ? 1 : mine.first, eachRecord ? count_ : mine.last,
            [&](uint32_t recno, std::span<const char> record) {
                if ((recno & 1023) == 0 && (stop_.load(std::memory_order_relaxed) || (tick && !tick(recno))))
                    return false;
                if (eachRecord)
                    eachRecord(recno, record);
                if (recno < mine.first || recno > mine.last)
                    return true;
                const RecordView view{record, recno};
                for (const Work& w : mine.work)
                    addKey(w.keys, *sorters_[w.sorter], view);
                return true;
            });
        // What is left is sorted here, beside the other lanes.
        if (read && lanes_.size() > 1)
            for (const Work& w : mine.work)
                sorters_[w.sorter]->finish();
        return read;
    }
    void joinAll() {
        stop_ = true;
        for (auto& t : others_)
            if (t.joinable())
                t.join();
    }
    void rethrowFailure() {
        for (const auto& f : failures_)
            if (f)
                std::rethrow_exception(f);
    }

    Table& table_;
    const uint32_t count_;
    std::vector<std::unique_ptr<cdx::KeySorter>> sorters_;  // tag i's first (or only) one is sorters_[i]
    std::deque<Expression> copies_;  // of the tags' expressions, for lanes of later stretches
    std::vector<Lane> lanes_;
    std::vector<std::vector<size_t>> lanesOf_;  // for each tag, the lanes that compute its keys
    bool split_ = false;                        // lanes take stretches of records
    std::vector<bool> tagUnique_;
    struct Stretches {  // a tag's keys merged from its stretches'
        std::vector<std::unique_ptr<KeysReadAhead>> ahead;
        std::optional<MergedKeys> merged;
    };
    std::vector<Stretches> stretches_;
    std::atomic<bool> stop_{false};
    std::vector<std::exception_ptr> failures_;  // each lane's, set before its thread ends
    std::vector<char> through_;                 // each lane read every record
    std::vector<std::thread> others_;           // lanes 1 onwards
};

// A non-text value sought in a character tag, as text.
std::string textOf(const Value& v) {
    switch (v.type()) {
        case Type::Numeric: {
            char buf[64];  // "." whatever the locale: keys must not depend on the user's settings
            return std::string(
                buf, std::to_chars(buf, buf + sizeof buf, v.asNumber(), std::chars_format::general, 15).ptr);
        }
        case Type::Date:
            return v.asDate().dtos();
        case Type::Logical:
            return v.asLogical() ? "T" : "F";
        case Type::Character:
            break;
    }
    return v.asString();
}

fs::path temporaryIndexPath(const fs::path& indexPath) {
    return indexPath.parent_path() / (indexPath.filename().string() + ".new");
}

// Where keys are sorted when they do not fit in memory: beside the index, or in the system's temporary
// directory when that one cannot be written (a check on a read-only copy).
fs::path sortDirBeside(const fs::path& indexPath) {
    fs::path dir = indexPath.parent_path();
    if (dir.empty())
        dir = ".";
    return ::access(dir.c_str(), W_OK) == 0 ? dir : fs::temp_directory_path();
}

// Walks a tag's entries beside the keys its records make, both ascending by (key, record), and names
// the first place where they part. What it names tells nothing once the walk is broken: the caller
// names the structure problems then.
class TagComparison {
public:
    TagComparison(cdx::TagWalk& entries, uint32_t count) : entries_(entries), count_(count) {}

    void expect(std::string_view key, uint32_t rec) {
        if (problem_ || !step())
            return;
        if (have_ && started_ && haveBefore_ && cdx::compareEntry(before_, beforeRec_, key_, rec_) >= 0)
            problem_ = "keys out of order at record " + std::to_string(rec_);
        else if (!have_)
            problem_ = "no key for record " + std::to_string(rec);
        else if (key_ != key || rec_ != rec)
            problem_ =
                rec_ > count_ ? beyond()
                : rec_ != rec
                    ? "keys out of step with the records at record " + std::to_string(std::min(rec_, rec))
                    : "record " + std::to_string(rec) + " has a key that differs from its expression";
        else
            matched_ = true;
        if (matched_) {
            before_.assign(key_);
            beforeRec_ = rec_;
            haveBefore_ = true;
        }
    }
    // After the last expected key: the tag must end too.
    void finish() {
        if (problem_ || !step() || !have_)
            return;
        problem_ = rec_ > count_ ? beyond()
                                 : "a key for record " + std::to_string(rec_) + " that should not be there";
    }
    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::string beyond() const {
        return "a key for record " + std::to_string(rec_) + ", beyond the last record";
    }
    // Moves past the entry last matched; false (with the problem said) when the tag cannot be read on.
    bool step() {
        try {
            if (!started_ || matched_)
                have_ = entries_.next(key_, rec_);
            started_ = true;
            matched_ = false;
            return true;
        } catch (const IndexError& e) {
            problem_ = e.problem();
        } catch (const Error& e) {
            problem_ = e.what();
        }
        return false;
    }

    cdx::TagWalk& entries_;
    const uint32_t count_;
    std::string_view key_;  // the entry the walk stands on, valid until it moves
    uint32_t rec_ = 0;
    bool started_ = false, have_ = false, matched_ = false;
    std::string before_;  // the key matched last
    uint32_t beforeRec_ = 0;
    bool haveBefore_ = false;
    std::optional<std::string> problem_;
};

// Sorted keys on their way into a new tag, compared on the way with the tag they replace.
class ComparedKeys : public cdx::SortedKeys {
public:
    ComparedKeys(cdx::SortedKeys& keys, cdx::TagWalk* old, TagComparison* compare)
        : keys_(keys), old_(old), compare_(compare) {}
    bool next(std::string_view& key, uint32_t& rec) override {
        if (done_)
            return false;
        const bool ok = keys_.next(key, rec);
        if (compare_ && !compare_->problem() && !old_->broken()) {
            if (ok)
                compare_->expect(key, rec);
            else
                compare_->finish();
        }
        done_ = !ok;
        return ok;
    }

private:
    cdx::SortedKeys& keys_;
    cdx::TagWalk* old_;
    TagComparison* compare_;
    bool done_ = false;
};

// The index a build replaces, read beside it so that a rebuild can say what it repaired.
struct ReplacedIndex {
    CdxFile* file = nullptr;
    std::vector<CdxTag*> tags;  // for each new tag the old one of the same definition, or null
    std::vector<std::string>* differences = nullptr;
};

// Writes a complete index file for `table` at `target`: keys of every record (deleted ones too),
// sorted, then each tag built bottom-up. False when cancelled.
bool writeIndexFile(Table& table, const std::vector<TagSpec>& specs, const fs::path& target,
                    const BulkControl& control, const ReplacedIndex* replaced = nullptr) {
    std::vector<BuildTag> tags;
    std::vector<TagKeys> wanted;
    tags.reserve(specs.size());
    for (const auto& s : specs) {
        BuildTag b{s, table.compile(s.key), std::nullopt, 0};
        if (!s.forExpr.empty())
            b.forExpr = table.compile(s.forExpr);
        b.keyLen = keyLenFor(b.key);
        tags.push_back(std::move(b));
    }
    for (const auto& t : tags)
        wanted.push_back(TagKeys{&t.key, t.forExpr ? &*t.forExpr : nullptr, t.keyLen, t.spec.unique});
    const uint32_t count = table.physicalCount();
    ProgressReporter progress(control, uint64_t(count) * 2 + 1);
    KeyGathering gathering(table, wanted, count, target.parent_path());
    const bool gathered = gathering.run(
        [&](uint32_t done) {
            progress.step(done);
            return !control.cancelled();
        },
        {});
    if (!gathered)
        return false;
    auto index = cdx::CdxIndex::create(target.string());
    CdxFile::Session session(index->file(), true);
    uint64_t built = 0;
    int stage = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        const BuildTag& t = tags[i];
        if (control.stage)
            control.stage(++stage, int(tags.size()));
        cdx::TagInfo info{t.spec.name,       t.spec.key,   t.spec.forExpr, t.keyLen, keyTypeOf(t.key.type()),
                          t.spec.descending, t.spec.unique};
        CdxTag& tag = index->addTag(info);
        const uint64_t share = count / tags.size();
        std::optional<CdxFile::Session> oldSession;
        std::optional<cdx::TagWalk> old;
        std::optional<TagComparison> comparison;
        if (replaced && replaced->tags[i]) {
            oldSession.emplace(*replaced->file, false);
            const CdxTag& was = *replaced->tags[i];
            old.emplace(*replaced->file,
                        cdx::TagPlace{was.name(), was.headerOffset(), was.info().keyLen, was.pad()});
            old->start();
            comparison.emplace(*old, count);
        }
        cdx::SortedKeys& sorted = gathering.keys(i);
        const uint64_t keyCount = gathering.count(i);
        std::optional<KeysReadAhead> ahead;
        if (threadsForBuild() > 1)
            ahead.emplace(sorted, t.keyLen);
        ComparedKeys keys(ahead ? static_cast<cdx::SortedKeys&>(*ahead) : sorted, old ? &*old : nullptr,
                          comparison ? &*comparison : nullptr);
        bool ok = tag.build(keys, keyCount, [&](uint64_t done, uint64_t total) {
            progress.step(count + built + (total ? done * share / total : 0));
            return !control.cancelled();
        });
        if (!ok)
            return false;
        if (comparison) {
            const auto& structure = old->finish();
            for (const auto& p : structure)
                replaced->differences->push_back("tag " + t.spec.name + ": " + p);
            if (structure.empty() && comparison->problem())
                replaced->differences->push_back("tag " + t.spec.name + ": " + *comparison->problem());
        }
        built += share;
        ahead.reset();
        gathering.release(i);
    }
    progress.finish();
    return true;
}

}  // namespace

class CdxIndexSet::Order : public RecordOrder {
public:
    Order(CdxIndexSet& set, TagState& t) : set_(set), t_(t) {}

    uint32_t first() override {
        dropAhead();
        set_.applyPending();
        CdxFile::Session s(set_.index_->file(), false);
        bool ok;
        if (t_.descending())
            ok = high_ ? t_.tag->seekLE(*high_, kLastRec, p_) : t_.tag->last(p_);
        else
            ok = low_ ? t_.tag->seekGE(*low_, 0, p_) : t_.tag->first(p_);
        return land(passOver(ok, !t_.descending()));
    }
    uint32_t last() override {
        dropAhead();
        set_.applyPending();
        CdxFile::Session s(set_.index_->file(), false);
        bool ok;
        if (t_.descending())
            ok = low_ ? t_.tag->seekGE(*low_, 0, p_) : t_.tag->first(p_);
        else
            ok = high_ ? t_.tag->seekLE(*high_, kLastRec, p_) : t_.tag->last(p_);
        return land(passOver(ok, t_.descending()));
    }
    uint32_t next() override { return step(true); }
    uint32_t previous() override { return step(false); }
    // Placed by key alone; the next step looks the place up (the record may not even have a key,
    // when the tag's FOR leaves it out: the step then lands on its neighbour in key order).
    void position(uint32_t recno, std::span<const char> record) override {
        dropAhead();
        p_.key = encodeKey(t_.key.evaluate(RecordView{record, recno}), t_.keyLen());
        p_.rec = recno;
        p_.valid = true;
        p_.detached = true;
        p_.hops = 0;
    }

    void setRange(std::optional<std::string> low, std::optional<std::string> high) {
        dropAhead();
        low_ = std::move(low);
        high_ = std::move(high);
    }
    bool inRange(const std::string& key) const {
        return (!low_ || key >= *low_) && (!high_ || key <= *high_);
    }

    std::span<const char> record() const override { return record_; }

    // Forgets the steps read ahead and stands again on the key last returned: the next step looks
    // at the file as it is now. Called by every other move, by refresh and before this cursor writes.
    void dropAhead() {
        if (ahead_.empty())
            return;
        ahead_.clear();
        p_ = returned_;
        batch_ = kFirstBatch;
    }

private:
    struct Ahead {
        Position at;  // not valid: the end of the order
        std::vector<char> record;
    };
    // Steps are taken in batches under one index lock: a batch reads the keys and their records while
    // the lock is held, and the steps after it are answered from what it read, with no system call
    // at all. A batch starts small (a single step of the navigator reads little ahead) and doubles as
    // a walk goes on. What was read ahead is dropped by refresh(), by any other move and before this
    // cursor writes, so another user's change shows at the next refresh, as it does for records.
    static constexpr size_t kFirstBatch = 4;
    static constexpr size_t kLargestBatch = 128;

    uint32_t step(bool forward) {
        if (!ahead_.empty() && forward != aheadForward_)
            dropAhead();
        if (ahead_.empty()) {
            if (!p_.valid)
                return 0;
            readAhead(forward);
            if (ahead_.empty())
                return 0;
        }
        Ahead& a = ahead_.front();
        returned_ = std::move(a.at);
        record_.swap(a.record);
        ahead_.pop_front();
        // With nothing left ahead p_ stands where the caller does.
        return returned_.valid ? returned_.rec : 0;
    }

    // One batch. The first step's failure is the caller's; a later one ends the batch short, to be met
    // again (and reported) when the walk gets there. p_ ends on the last key read.
    void readAhead(bool forward) {
        set_.applyPending();
        CdxFile::Session s(set_.index_->file(), false);
        const bool down = forward != t_.descending();
        aheadForward_ = forward;
        for (size_t i = 0; i < batch_; ++i) {
            const Position before = p_;
            uint32_t r = 0;
            try {
                r = land(passOver(down ? t_.tag->next(p_) : t_.tag->prior(p_), down));
            } catch (const Error&) {
                if (i == 0)
                    throw;
                p_ = before;
                break;
            }
            if (r == 0) {
                if (i > 0)
                    ahead_.push_back({p_, {}});
                break;
            }
            ahead_.push_back({p_, record_});
        }
        batch_ = std::min(batch_ * 2, kLargestBatch);
    }

    // Steps on (`down`: in ascending key order) over the keys of records outside the table's query,
    // without reading them; stops at the end of the range, which land() then reports.
    bool passOver(bool ok, bool down) {
        while (ok && outsideOnly(p_.rec) && inRange(p_.key))
            ok = down ? t_.tag->next(p_) : t_.tag->prior(p_);
        return ok;
    }

    // Reads the record found while the index lock is still held (writers change a record and its keys
    // under that lock), so that a key which disagrees with its record is damage, not another user's
    // change half seen. Stepping on from such a key would go back to it or jump past its neighbours.
    uint32_t land(bool ok) {
        if (!ok || !inRange(p_.key)) {
            p_.valid = false;
            return 0;
        }
        record_.resize(set_.table_.header().recordLength);
        try {
            set_.table_.readRecord(p_.rec, record_);
        } catch (const ValueError&) {
            p_.valid = false;
            throw IndexError(set_.path(), t_.tag->name(),
                             "a key for record " + std::to_string(p_.rec) +
                                 ", beyond the last record; the table needs reindexing");
        }
        const RecordView view{record_, p_.rec};
        if (!set_.inFor(t_, record_, p_.rec) || encodeKey(t_.key.evaluate(view), t_.keyLen()) != p_.key) {
            p_.valid = false;
            throw IndexError(set_.path(), t_.tag->name(),
                             "the key of record " + std::to_string(p_.rec) +
                                 " does not match the record; the table needs reindexing");
        }
        return p_.rec;
    }

    CdxIndexSet& set_;
    TagState& t_;
    Position p_;
    std::vector<char> record_;
    std::optional<std::string> low_, high_;
    std::deque<Ahead> ahead_;
    bool aheadForward_ = true;
    // Where the caller stands while p_ stands on the last key read ahead.
    Position returned_;
    size_t batch_ = kFirstBatch;
};

CdxIndexSet::CdxIndexSet(Table& table, std::unique_ptr<cdx::CdxIndex> index)
    : table_(table), index_(std::move(index)) {}

CdxIndexSet::~CdxIndexSet() {
    try {
        applyPending();
    } catch (const Error&) {
        // Closing cannot report it; the next check of the table names the missing keys.
    }
}

void CdxIndexSet::dropAhead() {
    if (order_)
        order_->dropAhead();
}

void CdxIndexSet::applyPending() {
    if (pendingRec_ == 0)
        return;
    uint32_t recno = pendingRec_;
    pendingRec_ = 0;
    insertKeys(recno, pendingRecord_);
}

void CdxIndexSet::insertKeys(uint32_t recno, std::span<const char> record) {
    CdxFile::Session s(index_->file(), true);
    for (auto& t : tags_)
        if (inFor(*t, record, recno))
            t->tag->insert(encodeKey(t->key.evaluate({record, recno}), t->keyLen()), recno);
}

void CdxIndexSet::flush() {
    applyPending();
    index_->file().sync();
}

void CdxIndexSet::syncToDisk() {
    flush();
    index_->file().syncToDisk();
}

std::unique_ptr<CdxIndexSet> CdxIndexSet::open(Table& table, const fs::path& indexPath) {
    const auto& fields = table.fields();
    auto resolver = [&](const cdx::TagInfo& info) {
        try {
            return keyTypeOf(Expression::compile(info.keyExpr, fields).type());
        } catch (const Error& e) {
            throw IndexError(indexPath.string(), info.name, std::string("key expression: ") + e.what());
        }
    };
    auto index = cdx::CdxIndex::open(indexPath.string(), table.readOnly(), resolver);
    std::unique_ptr<CdxIndexSet> set(new CdxIndexSet(table, std::move(index)));
    set->bindTags();
    if (table.exclusive() && !table.readOnly())
        set->index_->file().setExclusive(true);
    return set;
}

void CdxIndexSet::bindTags() {
    order_.reset();
    tags_.clear();
    const auto& fields = table_.fields();
    for (const auto& tag : index_->tags()) {
        const auto& info = tag->info();
        try {
            auto st = std::make_unique<TagState>(
                TagState{tag.get(), Expression::compile(info.keyExpr, fields), std::nullopt, -1});
            if (!info.forExpr.empty())
                st->forExpr = Expression::compile(info.forExpr, fields);
            Type t = st->key.type();
            if ((t != Type::Character && keyLenFor(st->key) != info.keyLen))
                throw IndexError(path(), info.name, "the key length does not fit the key expression");
            auto named = fieldsNamedIn(info.keyExpr, fields);
            if (named.size() == 1)
                st->soleField = named[0];
            tags_.push_back(std::move(st));
        } catch (const IndexError&) {
            throw;
        } catch (const Error& e) {
            throw IndexError(path(), info.name, e.what());
        }
    }
    if (!activeName_.empty()) {
        std::string name = activeName_;
        activeName_.clear();
        if (hasTag(name))
            setOrder(name);
    }
}

const std::string& CdxIndexSet::path() const {
    return index_->path();
}

// Any program that uses the index code opens structural indexes with its tables without further ado.
[[maybe_unused]] const bool registeredAtStart = (CdxIndexSet::registerFactory(), true);

void CdxIndexSet::registerFactory() {
    registerStructuralIndexFactory([](Table& table, const fs::path& indexPath) -> std::unique_ptr<IndexSet> {
        std::error_code ec;
        if (!fs::exists(indexPath, ec))
            return nullptr;
        return CdxIndexSet::open(table, indexPath);
    });
}

std::vector<std::string> CdxIndexSet::tagNames() const {
    std::vector<std::string> out;
    for (const auto& t : tags_)
        out.push_back(t->tag->name());
    return out;
}

std::vector<TagSpec> CdxIndexSet::tagSpecs() const {
    std::vector<TagSpec> out;
    for (const auto& t : tags_) {
        const auto& i = t->tag->info();
        out.push_back(TagSpec{i.name, i.keyExpr, i.forExpr, i.descending, i.unique});
    }
    return out;
}

std::vector<TagSpec> CdxIndexSet::readTagSpecs(const fs::path& indexPath) {
    auto index = cdx::CdxIndex::open(indexPath.string(), true);
    std::vector<TagSpec> out;
    for (const auto& t : index->tags()) {
        const auto& i = t->info();
        out.push_back(TagSpec{i.name, i.keyExpr, i.forExpr, i.descending, i.unique});
    }
    return out;
}

bool CdxIndexSet::hasTag(std::string_view name) const {
    return index_->tag(name) != nullptr;
}

CdxIndexSet::TagState& CdxIndexSet::state(std::string_view name) {
    // Without regard to case, and without copies: every seek names its tag.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    auto same = [&](const std::string& held) {
        return held.size() == name.size() && std::equal(held.begin(), held.end(), name.begin(),
                                                        [&](char a, char b) { return upper(a) == upper(b); });
    };
    for (auto& t : tags_)
        if (same(t->tag->name()))
            return *t;
    throw IndexError(path(), std::string(name), "the index has no such tag");
}

void CdxIndexSet::setOrder(std::string_view tag) {
    if (tag.empty()) {
        order_.reset();
        activeName_.clear();
        return;
    }
    TagState& t = state(tag);
    order_ = std::make_unique<Order>(*this, t);
    activeName_ = t.tag->name();
}

RecordOrder* CdxIndexSet::order() {
    return order_.get();
}

bool CdxIndexSet::inFor(const TagState& t, std::span<const char> record, uint32_t recno) const {
    return !t.forExpr || t.forExpr->isTrue(RecordView{record, recno});
}

std::string CdxIndexSet::keyOf(std::string_view tag, std::span<const char> record, uint32_t recno) {
    TagState& t = state(tag);
    return encodeKey(t.key.evaluate(RecordView{record, recno}), t.keyLen());
}

std::string CdxIndexSet::seekKey(std::string_view tag, const Value& value) {
    TagState& t = state(tag);
    const auto& fields = table_.fields();
    const Type type = t.key.type();
    if (value.type() == Type::Character && t.soleField >= 0 && fields[size_t(t.soleField)].type == 'C') {
        // Put the value in the field the key reads and let the tag's own expression make the key, so
        // that a seek for "bob" on UPPER(LOGIN) looks for "BOB".
        const auto& f = fields[size_t(t.soleField)];
        std::vector<char>& record = keyRecord_;
        record.assign(table_.header().recordLength, ' ');
        const std::string& s = value.asString();
        std::copy_n(s.begin(), std::min<size_t>(s.size(), size_t(f.width)), record.begin() + f.offset);
        return encodeKey(t.key.evaluate(RecordView{record, 0}), t.keyLen());
    }
    const std::string& s = value.asString();
    switch (type) {
        case Type::Character:
            return cdx::encodeCharacter(value.type() == Type::Character ? s : textOf(value), t.keyLen());
        case Type::Numeric:
            return cdx::encodeNumber(value.type() == Type::Numeric ? value.asNumber() : parseNumber(s));
        case Type::Date: {
            if (value.type() == Type::Date)
                return cdx::encodeDate(value.asDate().dayNumber());
            auto d = Date::fromDtos(s);
            return cdx::encodeDate((d ? *d : Date::fromCtod(s)).dayNumber());
        }
        case Type::Logical: {
            if (value.type() == Type::Logical)
                return cdx::encodeLogical(value.asLogical());
            std::string u = cdx::upperAscii(s);
            return cdx::encodeLogical(u == "T" || u == "Y" || u == ".T." || u == "TRUE");
        }
    }
    return {};
}

bool CdxIndexSet::recordVisible(uint32_t recno) {
    record_.resize(table_.header().recordLength);
    table_.readRecord(recno, record_);
    return table_.isVisible(recno, record_);
}

// Most seeks find every page they pass held in memory, as the last look under the lock left it: while
// the file's change counter says nobody wrote it since, they are answered from those pages without
// taking the lock. A page not held sends the seek the locked way, which keeps what it reads for the
// next ones.
uint32_t CdxIndexSet::seekIn(TagState& t, const std::string& key, bool nearest) {
    applyPending();
    {
        CdxFile::CachedRead quick(index_->file());
        if (quick.open()) {
            try {
                return seekFrom(t, key, nearest);
            } catch (const CdxFile::NotHeld&) {
            }
        }
    }
    CdxFile::Session s(index_->file(), false);
    CdxFile::HoldingReads keep(index_->file());
    return seekFrom(t, key, nearest);
}

uint32_t CdxIndexSet::seekFrom(TagState& t, const std::string& key, bool nearest) {
    Position& p = seekPosition_;  // every field the seek needs it sets; its key keeps its memory
    const bool desc = t.descending();
    bool ok = desc ? t.tag->seekLE(key, kLastRec, p) : t.tag->seekGE(key, 0, p);
    for (; ok; ok = desc ? t.tag->prior(p) : t.tag->next(p)) {
        if (!nearest && p.key != key)
            return 0;
        if (recordVisible(p.rec))
            return p.rec;
    }
    return 0;
}

uint32_t CdxIndexSet::seek(std::string_view tag, const Value& value, bool nearest) {
    std::string key = seekKey(tag, value);
    return seekIn(state(tag), key, nearest);
}

uint32_t CdxIndexSet::seek(const Value& value, bool nearest) {
    if (activeName_.empty())
        throw IndexError(path(), "", "no index order is set");
    return seek(activeName_, value, nearest);
}

void CdxIndexSet::setRange(std::optional<Value> low, std::optional<Value> high) {
    if (!order_)
        throw IndexError(path(), "", "no index order is set");
    std::optional<std::string> lo, hi;
    if (low)
        lo = seekKey(activeName_, *low);
    if (high)
        hi = seekKey(activeName_, *high);
    order_->setRange(std::move(lo), std::move(hi));
}

uint64_t CdxIndexSet::keyCount(std::string_view tag, bool visibleOnly) {
    TagState& t = state(tag);
    const bool ranged = order_ && cdx::upperAscii(tag) == cdx::upperAscii(activeName_);
    applyPending();
    CdxFile::Session s(index_->file(), false);
    uint64_t n = 0;
    t.tag->forEach([&](const std::string& key, uint32_t rec) {
        if (visibleOnly && ((ranged && !order_->inRange(key)) || !recordVisible(rec)))
            return true;
        ++n;
        return true;
    });
    return n;
}

std::vector<uint32_t> CdxIndexSet::recordsInOrder(std::string_view tag) {
    TagState& t = state(tag);
    applyPending();
    CdxFile::Session s(index_->file(), false);
    std::vector<uint32_t> out;
    t.tag->forEach([&](const std::string&, uint32_t rec) {
        out.push_back(rec);
        return true;
    });
    if (t.descending())
        std::reverse(out.begin(), out.end());
    return out;
}

std::vector<uint32_t> CdxIndexSet::recordsWithKeysBetween(std::string_view tag, std::string_view low,
                                                          std::string_view high) {
    TagState& t = state(tag);
    applyPending();
    CdxFile::Session s(index_->file(), false);
    std::vector<uint32_t> out;
    Position p;
    // Padding with the lowest byte puts the start before every key that begins with the bound.
    std::string start(low);
    start.resize(std::max<size_t>(start.size(), size_t(t.keyLen())), '\0');
    for (bool ok = low.empty() ? t.tag->first(p) : t.tag->seekGE(start, 0, p); ok; ok = t.tag->next(p)) {
        if (!high.empty() && std::string_view(p.key).substr(0, high.size()) > high)
            break;
        out.push_back(p.rec);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void CdxIndexSet::onAppend(uint32_t recno, std::span<const char> record) {
    dropAhead();
    applyPending();
    if (!table_.exclusive()) {
        insertKeys(recno, record);
        return;
    }
    pendingRec_ = recno;
    pendingRecord_.assign(record.begin(), record.end());
}

namespace {

struct IndexWriteLock : IndexSet::WriteLock {
    explicit IndexWriteLock(CdxFile& file) : session(file, true) {}
    CdxFile::Session session;
};

}  // namespace

std::unique_ptr<IndexSet::WriteLock> CdxIndexSet::lockForWrite() {
    dropAhead();
    applyPending();
    return std::make_unique<IndexWriteLock>(index_->file());
}

void CdxIndexSet::onUpdate(uint32_t recno, std::span<const char> oldRecord, std::span<const char> newRecord) {
    dropAhead();
    if (pendingRec_ == recno) {
        pendingRec_ = 0;
        insertKeys(recno, newRecord);
        return;
    }
    applyPending();
    CdxFile::Session s(index_->file(), true);
    for (auto& t : tags_) {
        bool wasIn = inFor(*t, oldRecord, recno), isIn = inFor(*t, newRecord, recno);
        std::string oldKey =
            wasIn ? encodeKey(t->key.evaluate({oldRecord, recno}), t->keyLen()) : std::string();
        std::string newKey =
            isIn ? encodeKey(t->key.evaluate({newRecord, recno}), t->keyLen()) : std::string();
        if (wasIn == isIn && oldKey == newKey)
            continue;
        if (wasIn)
            t->tag->remove(oldKey, recno);
        if (isIn)
            t->tag->insert(newKey, recno);
    }
}

void CdxIndexSet::onWithdraw(uint32_t recno, std::span<const std::span<const char>> versions) {
    dropAhead();
    if (pendingRec_ == recno)
        pendingRec_ = 0;  // its keys were never written
    applyPending();
    CdxFile::Session s(index_->file(), true);
    for (auto& t : tags_) {
        std::set<std::string> keys;
        for (const auto& record : versions)
            if (inFor(*t, record, recno))
                keys.insert(encodeKey(t->key.evaluate({record, recno}), t->keyLen()));
        for (const auto& key : keys)
            t->tag->remove(key, recno);
    }
}

// Emptied in place rather than written anew: other processes that have the table open under the file
// lock keep using this same file and find their tags where they were.
void CdxIndexSet::onZap() {
    dropAhead();
    pendingRec_ = 0;
    CdxFile::Session s(index_->file(), true);
    for (auto& t : tags_)
        t->tag->clear();
}

void CdxIndexSet::onPack(const BulkControl& control) {
    dropAhead();
    pendingRec_ = 0;  // every key is written again from the records
    const fs::path target = path();
    const fs::path temp = temporaryIndexPath(target);
    auto specs = tagSpecs();
    bool done = false;
    try {
        done = writeIndexFile(table_, specs, temp, control);
    } catch (...) {
        fs::remove(temp);
        throw;
    }
    if (!done) {
        fs::remove(temp);
        return;
    }
    fs::rename(temp, target);
    reopenFile();
}

// The new index is built beside the old one, from the records alone (the old tree may be torn: a crash
// can stop a change between its pages), and copied over it under the write lock: users who have the file
// open keep it, and their next look at it finds the new pages.
bool CdxIndexSet::rebuildInPlace(const std::function<bool()>& first) {
    dropAhead();
    pendingRec_ = 0;
    const fs::path temp = temporaryIndexPath(path());
    {
        CdxFile::Session s(index_->file(), true);
        if (!first())
            return false;
        try {
            writeIndexFile(table_, tagSpecs(), temp, {});
            index_->file().replaceContents(temp.string());
        } catch (...) {
            std::error_code ec;
            fs::remove(temp, ec);
            throw;
        }
        fs::remove(temp);
    }
    reopenFile();
    return true;
}

void CdxIndexSet::reopenFile() {
    auto fields = table_.fields();
    auto resolver = [&](const cdx::TagInfo& info) {
        return keyTypeOf(Expression::compile(info.keyExpr, fields).type());
    };
    index_ = cdx::CdxIndex::open(path(), table_.readOnly(), resolver);
    bindTags();
    if (table_.exclusive() && !table_.readOnly())
        index_->file().setExclusive(true);
}

void CdxIndexSet::refresh() {
    dropAhead();
    applyPending();
}

namespace {

// Writes the whole index into `temp`; on failure or cancel nothing is left there.
bool writeIndexBeside(Table& table, const std::vector<TagSpec>& tags, const fs::path& temp,
                      const BulkControl& control, const ReplacedIndex* replaced = nullptr) {
    bool done = false;
    try {
        done = writeIndexFile(table, tags, temp, control, replaced);
    } catch (...) {
        fs::remove(temp);
        throw;
    }
    if (!done)
        fs::remove(temp);
    return done;
}

}  // namespace

bool CdxIndexSet::addTag(const TagSpec& spec, const BulkControl& control) {
    applyPending();
    auto specs = tagSpecs();
    specs.push_back(spec);
    // Building the whole file again keeps every tag packed and the new one sorted in one pass.
    const fs::path target = path();
    const fs::path temp = temporaryIndexPath(target);
    if (!writeIndexBeside(table_, specs, temp, control))
        return false;
    fs::rename(temp, target);
    reopenFile();
    return true;
}

bool CdxIndexSet::createIndex(Table& table, const std::vector<TagSpec>& tags, const BulkControl& control,
                              std::vector<std::string>* repaired) {
    const fs::path target = table.indexPath();
    if (tags.empty()) {
        table.detachIndexSet();
        std::error_code ec;
        fs::remove(target, ec);
        table.setStructuralIndexFlag(false);
        return true;
    }
    std::optional<ReplacedIndex> replaced;
    if (auto* old = dynamic_cast<CdxIndexSet*>(table.indexSet()); old && repaired) {
        old->applyPending();
        old->index_->file().sync();  // the comparison reads the file itself
    }
    if (auto* old = dynamic_cast<CdxIndexSet*>(table.indexSet());
        old && repaired && !old->index_->file().changesHeld()) {
        replaced.emplace(ReplacedIndex{&old->index_->file(), {}, repaired});
        for (const auto& spec : tags) {
            CdxTag* same = nullptr;
            for (const auto& t : old->tags_) {
                const cdx::TagInfo& info = t->tag->info();
                if (cdx::upperAscii(info.name) == cdx::upperAscii(spec.name) && info.keyExpr == spec.key &&
                    info.forExpr == spec.forExpr && info.unique == spec.unique &&
                    info.descending == spec.descending && info.keyLen == keyLenFor(t->key))
                    same = t->tag;
            }
            replaced->tags.push_back(same);
        }
    }
    const fs::path temp = temporaryIndexPath(target);
    if (!writeIndexBeside(table, tags, temp, control, replaced ? &*replaced : nullptr))
        return false;
    table.detachIndexSet();
    fs::rename(temp, target);
    if (indexNeedsRebuild(table.path()))
        clearReindexMark(table.path());
    table.setStructuralIndexFlag(true);
    table.attachIndexSet(CdxIndexSet::open(table, target));
    return true;
}

std::unique_ptr<Table> CdxIndexSet::createTable(std::string_view path, const TableSpec& spec,
                                                OpenOptions options, CreateOptions create) {
    auto table = Table::create(path, spec, options, create);
    if (!spec.tags.empty())
        createIndex(*table, spec.tags);
    return table;
}

void CdxIndexSet::setBuildMemoryBudget(size_t bytes) {
    buildMemoryBudget = bytes;
}

void CdxIndexSet::setBuildThreads(unsigned threads) {
    buildThreads = threads;
}

bool CdxIndexSet::reindex(Table& table, const BulkControl& control) {
    std::vector<TagSpec> specs;
    if (auto* set = dynamic_cast<CdxIndexSet*>(table.indexSet()))
        specs = set->tagSpecs();
    else
        specs = readTagSpecs(table.indexPath());
    return createIndex(table, specs, control);
}

std::vector<std::string> CdxIndexSet::check(const RecordVisitor& eachRecord) {
    applyPending();
    const uint32_t count = table_.physicalCount();
    std::vector<TagKeys> wanted;
    for (auto& t : tags_)
        wanted.push_back(
            TagKeys{&t->key, t->forExpr ? &*t->forExpr : nullptr, t->keyLen(), t->tag->info().unique});
    KeyGathering gathering(table_, wanted, count, sortDirBeside(fs::path(path())));
    gathering.run([](uint32_t) { return true; }, eachRecord);
    CdxFile& file = index_->file();
    file.sync();  // the walks read the file itself
    CdxFile::Session s(file, false);
    if (file.changesHeld())
        throw IndexError(path(), "", "the index is checked with changes not yet written");
    const size_t n = tags_.size();
    std::vector<std::unique_ptr<cdx::TagWalk>> walks;
    for (auto& t : tags_)
        walks.push_back(std::make_unique<cdx::TagWalk>(
            file, cdx::TagPlace{t->tag->name(), t->tag->headerOffset(), t->keyLen(), t->tag->pad()}));
    // Each tag's entries beside its records' keys: both walks stop where they part, the structure
    // walk goes on to the end.
    std::vector<std::optional<std::string>> compared(n);
    auto compare = [&](size_t i, cdx::SortedKeys& keys) {
        cdx::TagWalk& walk = *walks[i];
        TagComparison comparison(walk, count);
        std::string_view key;
        uint32_t rec = 0;
        while (!comparison.problem() && !walk.broken() && keys.next(key, rec))
            comparison.expect(key, rec);
        if (!walk.broken())
            comparison.finish();
        walk.finish();
        compared[i] = comparison.problem();
    };
    const size_t threads = std::min<size_t>(threadsForBuild(), n);
    if (threads <= 1) {
        for (size_t i = 0; i < n; ++i) {
            walks[i]->start();
            cdx::SortedKeys& sorted = gathering.keys(i);
            std::optional<KeysReadAhead> ahead;
            if (threadsForBuild() > 1)
                ahead.emplace(sorted, tags_[i]->keyLen());
            compare(i, ahead ? static_cast<cdx::SortedKeys&>(*ahead) : sorted);
            ahead.reset();
            gathering.release(i);
        }
    } else {
        // The tags are walked on threads of their own, each first through the levels above its leaves
        // while its keys may still be sorted; this thread hands each its keys as they come.
        std::vector<std::promise<cdx::SortedKeys*>> handed(n);
        std::vector<std::shared_future<cdx::SortedKeys*>> keysOf;
        for (auto& h : handed)
            keysOf.push_back(h.get_future().share());
        std::deque<KeysReadAhead> ahead;
        std::atomic<size_t> nextTag{0};
        std::vector<std::exception_ptr> failures(threads);
        std::vector<std::thread> walkers;
        struct Joined {
            std::vector<std::thread>& threads;
            ~Joined() {
                for (auto& t : threads)
                    if (t.joinable())
                        t.join();
            }
        } joined{walkers};
        size_t givenTo = 0;  // the tags handed their keys or a failure
        auto failRest = [&](std::exception_ptr failure) {
            for (; givenTo < n; ++givenTo)
                handed[givenTo].set_exception(failure);
        };
        std::exception_ptr failure;
        try {
            for (size_t w = 0; w < threads; ++w)
                walkers.emplace_back([&, w] {
                    try {
                        for (size_t i; (i = nextTag++) < n;) {
                            walks[i]->start();
                            compare(i, *keysOf[i].get());
                        }
                    } catch (...) {
                        failures[w] = std::current_exception();
                    }
                });
            for (; givenTo < n; ++givenTo) {
                ahead.emplace_back(gathering.keys(givenTo), tags_[givenTo]->keyLen());
                handed[givenTo].set_value(&ahead.back());
            }
        } catch (...) {
            failure = std::current_exception();
            failRest(failure);
        }
        for (auto& t : walkers)
            t.join();
        if (failure)
            std::rethrow_exception(failure);
        for (const auto& f : failures)
            if (f)
                std::rethrow_exception(f);
        ahead.clear();
        for (size_t i = 0; i < n; ++i)
            gathering.release(i);
    }
    // A page in the trees of two tags of different key lengths is read as neither's.
    std::vector<std::optional<std::string>> sharedPage(n);
    std::vector<uint32_t> owner(file.fileSize() / cdx::kPageSize + 1, 0);  // a tag's index + 1
    for (size_t i = 0; i < n; ++i)
        for (const uint32_t page : walks[i]->pages()) {
            uint32_t& o = owner[page / cdx::kPageSize];
            if (o == 0) {
                o = uint32_t(i + 1);
            } else if (tags_[o - 1]->keyLen() != tags_[i]->keyLen()) {
                sharedPage[i] =
                    "the page at offset " + std::to_string(page) + " belongs to a tag of another key length";
                break;
            }
        }
    std::vector<std::string> problems;
    for (size_t i = 0; i < n; ++i) {
        auto report = [&](const std::string& what) {
            problems.push_back("tag " + tags_[i]->tag->name() + ": " + what);
        };
        const auto& structure = walks[i]->finish();
        for (const auto& p : structure)
            report(p);
        if (sharedPage[i])
            report(*sharedPage[i]);
        if (structure.empty() && !sharedPage[i] && compared[i])
            report(*compared[i]);  // the keys are read in order only in a sound tree
    }
    return problems;
}

}  // namespace xbase
