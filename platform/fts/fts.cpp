#include "platform/fts/fts.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/fts/fts_index.h"

namespace fts {
namespace {

std::atomic<int> g_busyTimeoutMs{2000};

// The open indexes by handle. Handles are never reused, so a stale handle cannot reach another index.
// The lock covers the map only: a long search on one handle (a thread of its own) does not hold up a
// post that opens another.
struct Registry {
    std::mutex mutex;
    std::map<int, std::shared_ptr<FtsIndex>> open;
    int nextHandle = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

int addIndex(std::shared_ptr<FtsIndex> index) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const int handle = r.nextHandle++;
    r.open.emplace(handle, std::move(index));
    return handle;
}

// Runs `call` on the index of `handle`. One handle is used by one thread at a time.
template <typename Call>
int withIndex(int handle, Call call) {
    std::shared_ptr<FtsIndex> index;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.open.find(handle);
        if (it == r.open.end())
            return FtsErrBadHandle;
        index = it->second;
    }
    return call(*index);
}

}  // namespace

int FtsOpen(const char* name, int mode, int /*flags*/) {
    if (name == nullptr)
        return FtsErrArgument;
    bool forUpdate;
    if (mode == FtsModeUpdate)
        forUpdate = true;
    else if (mode == FtsModeSearch)
        forUpdate = false;
    else
        return FtsErrArgument;
    if (!forUpdate) {
        std::shared_ptr<FtsIndex> index;
        const int rc = FtsIndex::openForSearch(name, g_busyTimeoutMs.load(), index);
        return rc < 0 ? rc : addIndex(std::move(index));
    }
    std::unique_ptr<FtsIndex> index;
    const int rc = FtsIndex::open(name, forUpdate, g_busyTimeoutMs.load(), index);
    return rc < 0 ? rc : addIndex(std::move(index));
}

int FtsCreate(const char* name, int param1, int param2, int param3, int param4) {
    if (name == nullptr)
        return FtsErrArgument;
    const int params[4] = {param1, param2, param3, param4};
    std::unique_ptr<FtsIndex> index;
    const int rc = FtsIndex::create(name, params, g_busyTimeoutMs.load(), index);
    return rc < 0 ? rc : addIndex(std::move(index));
}

int FtsAdd(int handle, const char* text) {
    return withIndex(handle, [&](FtsIndex& index) { return index.add(text); });
}

int FtsReplace(int handle, const char* text, int recno) {
    return withIndex(handle, [&](FtsIndex& index) { return index.replace(text, recno); });
}

int FtsDelete(int handle, int recno) {
    return withIndex(handle, [&](FtsIndex& index) { return index.remove(recno); });
}

int FtsPad(int handle, int count) {
    return withIndex(handle, [&](FtsIndex& index) { return index.pad(count); });
}

int FtsNumRecs(int handle) {
    return withIndex(handle, [](FtsIndex& index) { return index.numRecs(); });
}

int FtsSet(int handle, const char* words) {
    return withIndex(handle, [&](FtsIndex& index) { return index.setSearch(words); });
}

int FtsNextRec(int handle) {
    return withIndex(handle, [](FtsIndex& index) { return index.nextRec(); });
}

int FtsHitsLeft(int handle) {
    return withIndex(handle, [](FtsIndex& index) { return index.hitsLeft(); });
}

int FtsNextRecs(int handle, int* recnos, int capacity) {
    return withIndex(handle, [&](FtsIndex& index) { return index.nextRecs(recnos, capacity); });
}

int FtsLastRecs(int handle, int* recnos, int capacity) {
    return withIndex(handle, [&](FtsIndex& index) { return index.lastRecs(recnos, capacity); });
}

int FtsVerify(int handle, const char* text, const char* words, int mode) {
    return withIndex(handle, [&](FtsIndex& index) { return index.verify(text, words, mode); });
}

int FtsClose(int handle) {
    std::shared_ptr<FtsIndex> index;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.open.find(handle);
        if (it == r.open.end())
            return FtsErrBadHandle;
        index = std::move(it->second);
        r.open.erase(it);
    }
    // Committing may wait for a reader; that happens outside the registry's lock.
    const int rc = index->close();
    if (rc == 0)
        FtsIndex::keepIdle(std::move(index));
    return rc;
}

void FtsSetBusyTimeout(int milliseconds) {
    g_busyTimeoutMs.store(milliseconds < 0 ? 0 : milliseconds);
}

int FtsBusyTimeout() {
    return g_busyTimeoutMs.load();
}

}  // namespace fts
