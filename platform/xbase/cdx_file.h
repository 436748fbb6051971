#pragma once
// The pages of one compound index file, shared by every tag in it: reads and writes with a page cache,
// page allocation and the free list, and the index lock with the change counter that keeps several
// processes' caches honest.
//
// Every use of the file happens inside a Session. A session takes the index lock (shared to read,
// exclusive to write); when the change counter in the file header differs from the one this process last
// saw, another process has written the file and every cached page is dropped. A write session writes its
// changed pages and bumps the counter before it lets the lock go; the new counter reaches the file ahead
// of the pages, so that a look-up without the lock (CachedRead, which seeks use) can tell a page it
// copied while someone was writing.
//
// On a local file system an opened file is also mapped into memory, shared: pages are read where they
// lie in the mapping, a session changes copies of its own, and those are copied back into the mapping
// when it ends, all under the lock as before, so the kernel's page cache every process reads through
// holds them the moment the session ends. That spares a read or write call per page (and the file
// system's bookkeeping for each write), which is most of what a change costs. Pages beyond the end of
// the file, and files on network or unknown file systems, go through read and write calls and a cache
// of copies. Every lock also looks at the file's length, so that a file another program cut short
// (one that ignores the lock) is reported as damaged rather than read where the mapping no longer
// reaches.

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_page_map.h"

namespace xbase::cdx {

class CdxFile {
public:
    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    static std::unique_ptr<CdxFile> open(const std::string& path, bool readOnly);
    // A new file holding an empty tag directory (replaces any file of that name).
    static std::unique_ptr<CdxFile> create(const std::string& path);

    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    class Session {
    public:
        Session(CdxFile& file, bool write) : file_(file) { file_.begin(write); }
        ~Session() { file_.end(); }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        CdxFile& file_;
    };

    // A look-up without the lock. When the file's length and its change counter are what this object
    // last saw, nobody has written the file since, so the pages it holds in memory are still the file's
    // own and a look-up among them is as sound as one under the lock, for the cost of a look at the
    // file's length instead of taking and releasing the lock. A page not held is copied with a read
    // call (never through the mapping: a writer may be cutting the file short meanwhile) and kept only
    // when the counter still stands after the copy, as writers put the new counter in the file before
    // any page of their change. Anything else (a page that cannot be read so, a counter that moved, a
    // session asked for) throws NotHeld, and the caller does the look-up again in a Session. open() is
    // false when the file is used exclusively (sessions take no lock then anyway), lies on a file system
    // whose readers do not all share one page cache (a network one: only the lock makes another
    // machine's change visible there), has changed, or is in use here already.
    struct NotHeld {};
    class CachedRead {
    public:
        explicit CachedRead(CdxFile& file) : file_(file), open_(file.beginCachedRead()) {}
        ~CachedRead() {
            if (open_)
                file_.endCachedRead();
        }
        CachedRead(const CachedRead&) = delete;
        CachedRead& operator=(const CachedRead&) = delete;
        bool open() const { return open_; }

    private:
        CdxFile& file_;
        bool open_;
    };
    // Inside a read session: the pages read from the mapping are kept as copies too, so that a later
    // CachedRead finds them held (up to the page cache's bound), until the change counter moves.
    class HoldingReads {
    public:
        explicit HoldingReads(CdxFile& file) : file_(file), was_(file.holdReads_) { file.holdReads_ = true; }
        ~HoldingReads() { file_.holdReads_ = was_; }
        HoldingReads(const HoldingReads&) = delete;
        HoldingReads& operator=(const HoldingReads&) = delete;

    private:
        CdxFile& file_;
        bool was_;
    };

    // A page of the file; throws IndexError (naming `tag`) for an offset outside the file or not on a
    // page boundary. The bytes hold until the session ends or the page is taken for a change, which
    // may move it: read it again after pageForWrite/pageForPatch.
    const uint8_t* page(uint32_t offset, const std::string& tag);
    uint8_t* pageForWrite(uint32_t offset, const std::string& tag);

    // A decoded tree node, cached until the page changes.
    std::shared_ptr<const Node> node(uint32_t offset, int keyLen, uint8_t pad, const std::string& tag);
    // A decoded node to change and put back: taken out of the cache (moved when nobody else holds it).
    Node takeNode(uint32_t offset, int keyLen, uint8_t pad, const std::string& tag);
    // Encodes and stores a node; false when a leaf's keys do not fit one page (nothing is stored then).
    bool putNode(uint32_t offset, const Node& node, int keyLen, uint8_t pad, const std::string& tag);
    bool putNode(uint32_t offset, Node&& node, int keyLen, uint8_t pad, const std::string& tag);
    // Changing a node in place: the page bytes and the cached decoded node, edited alike by the caller
    // (the node must be cached: fetched in this session).
    bool hasNode(uint32_t offset) const { return nodes_.count(offset) != 0; }
    uint8_t* pageForPatch(uint32_t offset, const std::string& tag);
    Node& nodeForPatch(uint32_t offset, int keyLen, const std::string& tag);
    // Gives back a taken node that was not changed: cached again, nothing written.
    void returnNode(uint32_t offset, Node&& node);

    uint32_t allocatePage();    // from the free list, else at the end of the file
    uint32_t allocateHeader();  // two adjacent pages at the end of the file
    void freePage(uint32_t offset);

    // With the table opened exclusively no other process can use the file: sessions take no lock and
    // changed pages stay in memory until sync() (or until many have gathered).
    void setExclusive(bool on);
    void sync();
    // As sync, and the file is on disk before this returns.
    void syncToDisk();
    // Inside a write session: the file's whole content becomes that of the index file at `from` (same
    // page size and layout, written by this code), in place, and is synced; other processes see a new
    // change counter and drop what they cached. Everything this object held is dropped: reopen the
    // file to use it (the tags' pages have moved).
    void replaceContents(const std::string& from);
    // Inside a write session that changes many pages (a bulk build): writes the changed pages so far
    // and lets the copies go, so that what is held stays small; the session goes on.
    void writeBack();

    // Inside a read session that walks whole tags (a check): lets go of the decoded leaves nobody holds
    // once many have gathered, so that what is held stays small; the session goes on.
    void trimWalk();

    // Reads up to `bytes` bytes at `offset` with one read call, past every cache: for walks on other
    // threads beside a read session, while nothing in this process changes the file and every change
    // is on it (no changes held: see sync). The bytes read; fewer at the end of the file.
    size_t readDirect(uint32_t offset, uint8_t* out, size_t bytes) const;
    bool changesHeld() const { return !dirty_.empty(); }

    uint32_t fileSize() const { return size_; }
    uint32_t version() const { return version_; }
    bool mapped() const { return map_ != nullptr; }

    // Whether files opened from now on may be mapped (on by default; off makes every page go through
    // read and write calls, as on a network file system).
    static void setMappingAllowed(bool allowed);

    // Counters for measuring: node fetches asked of the cache, pages read from disk, and the times the
    // index lock was taken.
    uint64_t nodeFetches = 0;
    uint64_t diskReads = 0;
    uint64_t locksTaken = 0;

private:
    CdxFile(std::string path, int fd, bool readOnly);
    void begin(bool write);
    void end();
    bool beginCachedRead();
    void endCachedRead();
    bool counterStands();  // the file's change counter is still the one this object holds
    const uint8_t* copyUnlocked(uint32_t offset);
    void announceChange();  // puts the counter alone in the file, ahead of the pages of a change
    void lock(short type);
    void refreshAfterLock();
    void flush();
    void checkOffset(uint32_t offset, const std::string& tag) const;
    [[noreturn]] void sharedByTags(uint32_t offset, const std::string& tag) const;
    void trimCache();
    uint8_t* heldPage(uint32_t offset, const std::string& tag);  // a page in pages_, read in if need be
    void mapFile();
    void growMapping();
    void unmap();
    uint64_t currentFileSize();
    // The page at `offset` lies wholly in the file and in the mapping.
    bool inMapping(uint32_t offset) const {
        return map_ && uint64_t(offset) + kPageSize <= fileBytes_ && uint64_t(offset) + kPageSize <= mapLen_;
    }

    std::string path_;
    int fd_ = -1;
    bool readOnly_ = false;
    int depth_ = 0;
    bool writing_ = false;
    uint32_t size_ = 0;
    uint32_t version_ = 0;
    bool sized_ = false;
    bool exclusive_ = false;
    bool local_ = false;       // on a file system whose readers all share this machine's page cache
    bool cachedOnly_ = false;  // in a CachedRead
    bool holdReads_ = false;   // pages read from the mapping are kept as copies
    bool changed_ = false;    // pages changed in this session
    uint8_t* map_ = nullptr;  // the file mapped shared, or null
    size_t mapLen_ = 0;       // bytes of address space the mapping covers (more than the file holds)
    uint64_t fileBytes_ = 0;  // bytes the file itself holds: size_ also counts pages not yet written
    PageMap pages_;
    std::vector<uint32_t> dirty_;  // the pages marked changed in pages_
    void markDirty(uint32_t offset) {
        if (pages_.markDirty(offset))
            dirty_.push_back(offset);
    }
    void dropPages();  // every cached page, changed or not
    // Kept between flushes so that they keep their memory.
    std::vector<uint32_t> order_;
    std::vector<iovec> iov_;
    std::unordered_map<uint32_t, std::shared_ptr<const Node>> nodes_;
    size_t nodeTrimAt_ = 2048;   // node count that makes the next trim
    size_t walkTrimAt_ = 256;    // node count that makes the next trim during a walk
    size_t pageTrimAt_ = 16384;  // page count that makes the next trim
    // Nodes dropped from the cache, kept to decode into again: their keys keep their memory.
    std::vector<std::shared_ptr<Node>> spare_;
    void retire(std::shared_ptr<const Node>&& n);
};

}  // namespace xbase::cdx
