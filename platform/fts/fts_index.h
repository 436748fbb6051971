#pragma once
// One open full-text index file: a SQLite database holding an FTS5 table whose row ids are the entry
// numbers. Results follow the conventions of fts.h (negative: an error number).
//
// Statements are prepared once per open index and kept until it closes, so that a rebuild adding a
// million entries or a search checking a million hits prepares the same few statements. An index open
// for updating holds the write lock, so it counts its entries once and keeps the count from there.
//
// An index closed after searching is kept idle (its connection, statements and hit buffer) for the next
// search of the same file in this process: a window searching again prepares nothing and opens nothing.
// Idle, it holds no lock (every statement is reset after its use), so another user's update never waits
// for it. It is taken again only for the file it was opened on: a file renamed into place or removed
// since is opened anew or reported missing, and its format is checked at every take.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace fts {

class FtsIndex {
public:
    FtsIndex(const FtsIndex&) = delete;
    FtsIndex& operator=(const FtsIndex&) = delete;
    ~FtsIndex();  // drops uncommitted changes when close() was not called

    // On success `out` holds the open index and the result is 0; otherwise an error number.
    static int open(const std::string& name, bool forUpdate, int busyTimeoutMs,
                    std::unique_ptr<FtsIndex>& out);
    static int create(const std::string& name, const int params[4], int busyTimeoutMs,
                      std::unique_ptr<FtsIndex>& out);
    // Opens `name` for searching, taking the index kept idle on that very file when there is one.
    static int openForSearch(const std::string& name, int busyTimeoutMs, std::shared_ptr<FtsIndex>& out);
    // Keeps a closed search index idle for the next search of its file; any other index, or one still
    // shared, is simply let go.
    static void keepIdle(std::shared_ptr<FtsIndex> index);

    int add(const char* text);
    int replace(const char* text, int recno);
    int remove(int recno);
    int numRecs();
    int pad(int count);
    int setSearch(const char* words);
    int nextRec();
    int hitsLeft() const;
    int nextRecs(int* recnos, int capacity);
    int lastRecs(int* recnos, int capacity);
    int verify(const char* text, const char* words, int mode);
    int close();

    // Statements prepared by every index of this process so far: lets a test see that the work of a
    // search or a rebuild does not grow with the entries it touches.
    static uint64_t statementsPrepared();

private:
    FtsIndex(sqlite3* db, bool forUpdate) : db_(db), forUpdate_(forUpdate) {}

    static int openConnection(const std::string& path, bool mayCreate, int busyTimeoutMs, sqlite3*& db);
    int beginUpdate();
    int checkFormat();
    int initialise(const int params[4]);
    int verifyConnection();
    // The statement for `sql` on `db`, prepared at its first use and reset for this one; nullptr with
    // `rc` set when it cannot be prepared.
    sqlite3_stmt* kept(sqlite3* db, const char* sql, int& rc);
    int insertEntry(int recno, const char* text);

    // The file an index is open on, as the file system knows it: a name may come to mean another file.
    struct FileId {
        unsigned long long device = 0, inode = 0;
        bool operator==(const FileId&) const = default;
    };
    static bool identify(const std::string& path, FileId& id);

    sqlite3* db_ = nullptr;
    bool forUpdate_ = false;
    std::string path_;  // for searching: the resolved path and the file it named at the open
    FileId file_;
    bool inTransaction_ = false;
    std::vector<int> hits_;
    size_t nextHit_ = 0;
    sqlite3* verifyDb_ = nullptr;  // a private in-memory index that FtsVerify matches single texts in
    std::map<std::pair<sqlite3*, const char*>, sqlite3_stmt*> statements_;
    int count_ = -1;  // the entries, while the write lock is held and they have been counted
};

}  // namespace fts
