#pragma once
// One open full-text index file: a SQLite database holding an FTS5 table whose row ids are the entry
// numbers. Results follow the conventions of fts.h (negative: an error number).

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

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

    int add(const char* text);
    int replace(const char* text, int recno);
    int remove(int recno);
    int numRecs();
    int setSearch(const char* words);
    int nextRec();
    int verify(const char* text, const char* words, int mode);
    int close();

private:
    FtsIndex(sqlite3* db, bool forUpdate) : db_(db), forUpdate_(forUpdate) {}

    static int openConnection(const std::string& path, bool mayCreate, int busyTimeoutMs, sqlite3*& db);
    int beginUpdate();
    int checkFormat();
    int initialise(const int params[4]);
    int verifyConnection();

    sqlite3* db_ = nullptr;
    bool forUpdate_ = false;
    bool inTransaction_ = false;
    std::vector<int> hits_;
    size_t nextHit_ = 0;
    sqlite3* verifyDb_ = nullptr;  // a private in-memory index that FtsVerify matches single texts in
};

}  // namespace fts
