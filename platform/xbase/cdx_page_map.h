#pragma once
// The raw pages an index file holds in memory, by offset, each with a mark for "changed, not yet
// written". Every step down a tree looks a page up here, so the table is a flat array probed in line
// (one cache line per look-up as a rule, where a node-based hash map costs a bucket, a node and a
// division); the page bytes themselves stay where they were allocated, so pointers to them hold until
// the page leaves the map.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/xbase/cdx_format.h"

namespace xbase::cdx {

class PageMap {
public:
    using Page = std::array<uint8_t, kPageSize>;

    PageMap() { slots_.resize(kMinSlots); }

    size_t size() const { return count_; }

    Page* find(uint32_t offset) const {
        const uint32_t key = offset / kPageSize;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.key == key)
                return s.page.get();
            if (s.key == kEmpty)
                return nullptr;
        }
    }

    // The page at `offset`, added (its bytes undefined) when absent.
    Page& get(uint32_t offset) { return *slotFor(offset).page; }

    bool dirty(uint32_t offset) const {
        const Slot* s = findSlot(offset);
        return s && s->dirty;
    }
    // Marks the page (which must be held) changed; true when it was not marked yet.
    bool markDirty(uint32_t offset) {
        Slot& s = slotFor(offset);
        const bool was = s.dirty;
        s.dirty = true;
        return !was;
    }
    void markClean(uint32_t offset) {
        if (Slot* s = const_cast<Slot*>(findSlot(offset)))
            s->dirty = false;
    }

    void erase(uint32_t offset) {
        const uint32_t key = offset / kPageSize;
        size_t i = home(key);
        for (;; i = (i + 1) & mask()) {
            if (slots_[i].key == key)
                break;
            if (slots_[i].key == kEmpty)
                return;
        }
        spare(std::move(slots_[i].page));
        slots_[i] = Slot{};
        --count_;
        // Close the gap: later entries of the same run move back where a look-up meets them first.
        for (size_t j = (i + 1) & mask(); slots_[j].key != kEmpty; j = (j + 1) & mask()) {
            const size_t want = home(slots_[j].key);
            const bool between = i <= j ? (want > i && want <= j) : (want > i || want <= j);
            if (between)
                continue;
            slots_[i] = std::move(slots_[j]);
            slots_[j] = Slot{};
            i = j;
        }
    }

    // Drops every page for which doomed(offset, page, dirty) holds.
    template <typename Doomed>
    void eraseIf(Doomed&& doomed) {
        std::vector<Slot> old(std::move(slots_));
        slots_.clear();
        slots_.resize(old.size());
        count_ = 0;
        for (Slot& s : old) {
            if (s.key == kEmpty)
                continue;
            if (doomed(s.key * kPageSize, static_cast<const Page&>(*s.page), s.dirty)) {
                spare(std::move(s.page));
                continue;
            }
            place(std::move(s));
        }
        shrink();
    }

    void clear() {
        for (Slot& s : slots_)
            if (s.key != kEmpty)
                spare(std::move(s.page));
        slots_.clear();
        slots_.resize(kMinSlots);
        count_ = 0;
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    static constexpr size_t kMinSlots = 64;
    static constexpr size_t kSpareLimit = 256;

    struct Slot {
        uint32_t key = kEmpty;  // offset / page size
        bool dirty = false;
        std::unique_ptr<Page> page;
    };

    size_t mask() const { return slots_.size() - 1; }
    size_t home(uint32_t key) const { return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask(); }

    const Slot* findSlot(uint32_t offset) const {
        const uint32_t key = offset / kPageSize;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.key == key)
                return &s;
            if (s.key == kEmpty)
                return nullptr;
        }
    }

    Slot& slotFor(uint32_t offset) {
        const uint32_t key = offset / kPageSize;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (s.key == key)
                return s;
            if (s.key == kEmpty)
                break;
        }
        if ((count_ + 1) * 2 > slots_.size())
            rehash(slots_.size() * 2);
        Slot fresh;
        fresh.key = key;
        if (spare_.empty()) {
            fresh.page = std::make_unique<Page>();
        } else {
            fresh.page = std::move(spare_.back());
            spare_.pop_back();
        }
        return place(std::move(fresh));
    }

    Slot& place(Slot&& s) {
        size_t i = home(s.key);
        while (slots_[i].key != kEmpty)
            i = (i + 1) & mask();
        slots_[i] = std::move(s);
        ++count_;
        return slots_[i];
    }

    void rehash(size_t n) {
        std::vector<Slot> old(std::move(slots_));
        slots_.clear();
        slots_.resize(n);
        count_ = 0;
        for (Slot& s : old)
            if (s.key != kEmpty)
                place(std::move(s));
    }

    // After a trim: a table far larger than its pages makes every look-up touch more memory.
    void shrink() {
        size_t n = slots_.size();
        while (n > kMinSlots && count_ * 8 < n)
            n /= 2;
        if (n != slots_.size())
            rehash(n);
    }

    void spare(std::unique_ptr<Page>&& p) {
        if (p && spare_.size() < kSpareLimit)
            spare_.push_back(std::move(p));
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<Page>> spare_;
};

}  // namespace xbase::cdx
