#include "platform/fts/fts_index.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/fts/fts.h"
#include "platform/fts/match_query.h"
#include "platform/xbase/file_names.h"

namespace fts {
namespace {

// Marks the file as one of our indexes ("VKFT"), so that a foreign file under the same name is
// recognised instead of being searched or written.
constexpr int kApplicationId = 0x564B4654;
constexpr int kFormatVersion = 1;

// Only letter case is folded: accented letters stay distinct from plain ones.
constexpr const char* kTokenizer = "tokenize = 'unicode61 remove_diacritics 0'";

int errorFor(int sqliteResult) {
    switch (sqliteResult & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return FtsErrLocked;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return FtsErrNotIndex;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return FtsErrOpen;
        case SQLITE_READONLY:
            return FtsErrReadOnly;
        default:
            return FtsErrIo;
    }
}

std::atomic<uint64_t> g_prepared{0};

int prepare(sqlite3* db, const char* sql, sqlite3_stmt** stmt) {
    ++g_prepared;
    return sqlite3_prepare_v2(db, sql, -1, stmt, nullptr);
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { result_ = prepare(db, sql, &stmt_); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return result_ == SQLITE_OK; }
    int result() const { return result_; }
    void bindText(int index, const char* text) {
        sqlite3_bind_text(stmt_, index, text, -1, SQLITE_TRANSIENT);
    }
    void bindText(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bindInt(int index, int value) { sqlite3_bind_int(stmt_, index, value); }
    int step() { return sqlite3_step(stmt_); }
    int columnInt(int column) { return sqlite3_column_int(stmt_, column); }
    sqlite3_int64 columnInt64(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int result_ = SQLITE_OK;
};

// One use of a kept statement: bound, stepped, and reset at the end of the use, so that no read stays
// open on the file between calls (another user's update would wait for it).
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Use() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    void bindText(int index, const char* text) { sqlite3_bind_text(stmt_, index, text, -1, SQLITE_STATIC); }
    void bindText(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    void bindInt(int index, int value) { sqlite3_bind_int(stmt_, index, value); }
    int step() { return sqlite3_step(stmt_); }
    int columnInt(int column) { return sqlite3_column_int(stmt_, column); }
    sqlite3_int64 columnInt64(int column) { return sqlite3_column_int64(stmt_, column); }

private:
    sqlite3_stmt* stmt_;
};

// Runs a statement that returns no rows; SQLITE_OK or the failing code.
int execute(sqlite3* db, const char* sql) {
    Statement st(db, sql);
    if (!st.ok())
        return st.result();
    int rc = st.step();
    while (rc == SQLITE_ROW)
        rc = st.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The file `name` names on disk, matched without regard to case; empty when there is none.
std::optional<std::filesystem::path> existingFile(const std::string& name) {
    const std::filesystem::path path = xbase::resolvePath(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

bool validName(const std::string& name) {
    return !name.empty() && name.size() <= FtsMaxNameLength;
}

// Search indexes kept idle between searches, the least recently used first. A few files at most: a
// program searches one data directory's index, a test run many directories one after the other.
constexpr size_t kMaxIdle = 4;

template <typename Index>
struct IdleIndexes {
    std::mutex mutex;
    pid_t owner = getpid();
    std::vector<std::shared_ptr<Index>> kept;

    // A child process (fork) must not use or close the connections it inherited: SQLite's locks
    // belong to the parent. They are left as they are, and the child keeps its own from here.
    void adoptAfterFork() {
        if (owner == getpid())
            return;
        new std::vector<std::shared_ptr<Index>>(std::move(kept));  // deliberately never closed
        kept.clear();
        owner = getpid();
    }
};

}  // namespace

uint64_t FtsIndex::statementsPrepared() {
    return g_prepared.load();
}

sqlite3_stmt* FtsIndex::kept(sqlite3* db, const char* sql, int& rc) {
    const auto key = std::make_pair(db, sql);
    if (const auto it = statements_.find(key); it != statements_.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    rc = prepare(db, sql, &stmt);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements_.emplace(key, stmt);
    return stmt;
}

FtsIndex::~FtsIndex() {
    for (const auto& [key, stmt] : statements_)
        sqlite3_finalize(stmt);
    if (inTransaction_)
        execute(db_, "ROLLBACK");
    sqlite3_close_v2(db_);
    sqlite3_close_v2(verifyDb_);
}

int FtsIndex::openConnection(const std::string& path, bool mayCreate, int busyTimeoutMs, sqlite3*& db) {
    db = nullptr;
    // Read-write even for searching, so that an update another user left unfinished (a crash) can be
    // rolled back; a write-protected file still opens for reading.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mayCreate)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
        return rc == SQLITE_CANTOPEN && !mayCreate ? FtsErrNoFile : errorFor(rc);
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return 0;
}

int FtsIndex::beginUpdate() {
    if (sqlite3_db_readonly(db_, "main") == 1)
        return FtsErrReadOnly;
    // Take the write lock now: whoever opens for updating keeps it until close, so that reading the
    // entry count and adding the next entry cannot interleave with another user's update.
    const int rc = execute(db_, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return errorFor(rc);
    inTransaction_ = true;
    return 0;
}

int FtsIndex::checkFormat() {
    // Kept statements: an index kept for searching checks its file again at every take.
    const auto single = [this](const char* sql, sqlite3_int64& value) {
        int rc = SQLITE_OK;
        sqlite3_stmt* stmt = kept(db_, sql, rc);
        if (!stmt)
            return rc;
        Use st(stmt);
        rc = st.step();
        if (rc != SQLITE_ROW)
            return rc == SQLITE_DONE ? SQLITE_NOTADB : rc;
        value = st.columnInt64(0);
        return SQLITE_OK;
    };
    sqlite3_int64 appId = 0;
    int rc = single("PRAGMA application_id", appId);
    if (rc != SQLITE_OK)
        return errorFor(rc);
    if (appId != kApplicationId)
        return FtsErrNotIndex;
    sqlite3_int64 tables = 0;
    rc = single("SELECT count(*) FROM sqlite_schema WHERE name = 'entries'", tables);
    if (rc != SQLITE_OK)
        return errorFor(rc);
    return tables == 1 ? 0 : FtsErrNotIndex;
}

bool FtsIndex::identify(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

namespace {
// Never destroyed: a connection left open at exit holds no lock and has nothing to write, and no
// close runs after SQLite or the threads of the program are gone.
IdleIndexes<FtsIndex>& idleIndexes() {
    static auto* idle = new IdleIndexes<FtsIndex>;
    return *idle;
}
}  // namespace

int FtsIndex::openForSearch(const std::string& name, int busyTimeoutMs, std::shared_ptr<FtsIndex>& out) {
    out.reset();
    if (!validName(name))
        return FtsErrArgument;
    const auto path = existingFile(name);
    FileId id;
    if (!path || !identify(path->string(), id))
        return FtsErrNoFile;

    std::shared_ptr<FtsIndex> index;
    {
        IdleIndexes<FtsIndex>& idle = idleIndexes();
        std::lock_guard lock(idle.mutex);
        idle.adoptAfterFork();
        const auto it = std::find_if(idle.kept.begin(), idle.kept.end(), [&](const auto& kept) {
            return kept->path_ == path->string() && kept->file_ == id;
        });
        if (it != idle.kept.end()) {
            index = std::move(*it);
            idle.kept.erase(it);
        }
    }
    if (index) {
        sqlite3_busy_timeout(index->db_, busyTimeoutMs);
        if (index->checkFormat() == 0) {
            out = std::move(index);
            return 0;
        }
        // Written over in place since: a fresh open says what the file is now.
        index.reset();
    }
    std::unique_ptr<FtsIndex> fresh;
    const int rc = open(path->string(), false, busyTimeoutMs, fresh);
    if (rc < 0)
        return rc;
    fresh->path_ = path->string();
    fresh->file_ = id;
    out = std::move(fresh);
    return 0;
}

void FtsIndex::keepIdle(std::shared_ptr<FtsIndex> index) {
    if (!index || index->forUpdate_ || index->inTransaction_ || index->path_.empty() ||
        index.use_count() != 1)
        return;
    index->hits_.clear();
    index->nextHit_ = 0;
    std::vector<std::shared_ptr<FtsIndex>> dropped;  // closed outside the lock
    {
        IdleIndexes<FtsIndex>& idle = idleIndexes();
        std::lock_guard lock(idle.mutex);
        idle.adoptAfterFork();
        // One per file: two searches that ran at once leave the later one.
        for (auto it = idle.kept.begin(); it != idle.kept.end();) {
            if ((*it)->path_ == index->path_) {
                dropped.push_back(std::move(*it));
                it = idle.kept.erase(it);
            } else {
                ++it;
            }
        }
        idle.kept.push_back(std::move(index));
        while (idle.kept.size() > kMaxIdle) {
            dropped.push_back(std::move(idle.kept.front()));
            idle.kept.erase(idle.kept.begin());
        }
    }
}

int FtsIndex::open(const std::string& name, bool forUpdate, int busyTimeoutMs,
                   std::unique_ptr<FtsIndex>& out) {
    out.reset();
    if (!validName(name))
        return FtsErrArgument;
    const auto path = existingFile(name);
    if (!path)
        return FtsErrNoFile;

    sqlite3* db = nullptr;
    int rc = openConnection(path->string(), false, busyTimeoutMs, db);
    if (rc < 0)
        return rc;
    std::unique_ptr<FtsIndex> index(new FtsIndex(db, forUpdate));
    if (forUpdate && (rc = index->beginUpdate()) < 0)
        return rc;
    if ((rc = index->checkFormat()) < 0)
        return rc;
    out = std::move(index);
    return 0;
}

int FtsIndex::initialise(const int params[4]) {
    const std::string schema = std::string("PRAGMA application_id = ") + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kFormatVersion) +
                               "; DROP TABLE IF EXISTS entries; DROP TABLE IF EXISTS settings;"
                               " CREATE TABLE settings(name TEXT PRIMARY KEY, value INTEGER);"
                               " CREATE VIRTUAL TABLE entries USING fts5(body, " +
                               kTokenizer + ");";
    int rc = sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return errorFor(rc);
    for (int i = 0; i < 4; ++i) {
        Statement st(db_, "INSERT INTO settings(name, value) VALUES(?, ?)");
        if (!st.ok())
            return errorFor(st.result());
        st.bindText(1, "create" + std::to_string(i + 1));
        st.bindInt(2, params[i]);
        if ((rc = st.step()) != SQLITE_DONE)
            return errorFor(rc);
    }
    return 0;
}

int FtsIndex::create(const std::string& name, const int params[4], int busyTimeoutMs,
                     std::unique_ptr<FtsIndex>& out) {
    out.reset();
    if (!validName(name))
        return FtsErrArgument;

    // An existing index of that name (in any letter case) is emptied under its lock, so that a user
    // who has it open meanwhile is not left writing to a file nobody else sees.
    std::string path = xbase::resolvePath(name).string();
    if (const auto existing = existingFile(name)) {
        path = existing->string();
        std::unique_ptr<FtsIndex> index;
        int rc = open(existing->string(), true, busyTimeoutMs, index);
        if (rc == 0) {
            if ((rc = index->initialise(params)) == 0) {
                out = std::move(index);
                return 0;
            }
            index.reset();
        }
        if (rc != FtsErrNotIndex)
            return rc;
        // Not an index of ours (or damaged beyond use): replace the file, keeping its spelling.
        std::error_code ec;
        std::filesystem::remove(*existing, ec);
        if (ec)
            return FtsErrOpen;
    }

    sqlite3* db = nullptr;
    int rc = openConnection(path, true, busyTimeoutMs, db);
    if (rc < 0)
        return rc;
    std::unique_ptr<FtsIndex> index(new FtsIndex(db, true));
    if ((rc = index->beginUpdate()) < 0)
        return rc;
    if ((rc = index->initialise(params)) < 0)
        return rc;
    out = std::move(index);
    return 0;
}

int FtsIndex::numRecs() {
    if (inTransaction_ && count_ >= 0)
        return count_;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = kept(db_, "SELECT rowid FROM entries ORDER BY rowid DESC LIMIT 1", rc);
    if (!stmt)
        return errorFor(rc);
    Use st(stmt);
    rc = st.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return errorFor(rc);
    const sqlite3_int64 last = rc == SQLITE_ROW ? st.columnInt64(0) : 0;
    if (last < 0 || last > INT_MAX)
        return FtsErrNotIndex;
    if (inTransaction_)
        count_ = static_cast<int>(last);  // nobody else can add while the write lock is held
    return static_cast<int>(last);
}

int FtsIndex::insertEntry(int recno, const char* text) {
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = kept(db_, "INSERT INTO entries(rowid, body) VALUES(?, ?)", rc);
    if (!stmt)
        return errorFor(rc);
    Use st(stmt);
    st.bindInt(1, recno);
    st.bindText(2, text);
    rc = st.step();
    if (rc != SQLITE_DONE)
        return errorFor(rc);
    if (count_ >= 0 && recno > count_)
        count_ = recno;
    return recno;
}

int FtsIndex::pad(int count) {
    if (!forUpdate_)
        return FtsErrReadOnly;
    int have = numRecs();
    if (have < 0)
        return have;
    while (have < count) {
        const int added = insertEntry(have + 1, "");
        if (added < 0)
            return added;
        have = added;
    }
    return have;
}

int FtsIndex::add(const char* text) {
    if (!forUpdate_)
        return FtsErrReadOnly;
    if (text == nullptr)
        return FtsErrArgument;
    const int count = numRecs();
    if (count < 0)
        return count;
    if (count == INT_MAX)
        return FtsErrIo;
    return insertEntry(count + 1, text);
}

int FtsIndex::replace(const char* text, int recno) {
    if (!forUpdate_)
        return FtsErrReadOnly;
    if (text == nullptr || recno < 1)
        return FtsErrArgument;
    const int count = numRecs();
    if (count < 0)
        return count;
    if (recno > count)
        return FtsErrNoEntry;
    {
        int rc = SQLITE_OK;
        sqlite3_stmt* stmt = kept(db_, "UPDATE entries SET body = ? WHERE rowid = ?", rc);
        if (!stmt)
            return errorFor(rc);
        Use st(stmt);
        st.bindText(1, text);
        st.bindInt(2, recno);
        rc = st.step();
        if (rc != SQLITE_DONE)
            return errorFor(rc);
        if (sqlite3_changes(db_) > 0)
            return recno;
    }
    // Entries are added one number at a time, so a gap only appears in a file written by other means;
    // filling it keeps the entry addressable.
    return insertEntry(recno, text);
}

int FtsIndex::remove(int recno) {
    if (!forUpdate_)
        return FtsErrReadOnly;
    if (recno < 1)
        return FtsErrArgument;
    const int count = numRecs();
    if (count < 0)
        return count;
    if (recno > count)
        return FtsErrNoEntry;
    // The entry stays, empty, so that the numbers of later entries still match their records.
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = kept(db_, "UPDATE entries SET body = '' WHERE rowid = ?", rc);
    if (!stmt)
        return errorFor(rc);
    Use st(stmt);
    st.bindInt(1, recno);
    rc = st.step();
    return rc == SQLITE_DONE ? recno : errorFor(rc);
}

int FtsIndex::setSearch(const char* words) {
    hits_.clear();
    nextHit_ = 0;
    if (words == nullptr)
        return FtsErrArgument;
    const std::string expr = buildMatchExpression(words, WordJoin::AllWords);
    if (expr.empty())
        return 0;
    // The hits are read at once, so that a search holds no lock while its caller works through them.
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = kept(db_, "SELECT rowid FROM entries WHERE entries MATCH ? ORDER BY rowid", rc);
    if (!stmt)
        return errorFor(rc);
    Use st(stmt);
    st.bindText(1, expr);
    while ((rc = st.step()) == SQLITE_ROW) {
        const sqlite3_int64 recno = st.columnInt64(0);
        if (recno > 0 && recno <= INT_MAX)
            hits_.push_back(static_cast<int>(recno));
    }
    if (rc != SQLITE_DONE) {
        hits_.clear();
        return errorFor(rc);
    }
    return 1;
}

int FtsIndex::nextRec() {
    return nextHit_ < hits_.size() ? hits_[nextHit_++] : 0;
}

int FtsIndex::hitsLeft() const {
    return static_cast<int>(hits_.size() - nextHit_);
}

int FtsIndex::nextRecs(int* recnos, int capacity) {
    if (capacity < 0 || (recnos == nullptr && capacity > 0))
        return FtsErrArgument;
    const size_t n = std::min(hits_.size() - nextHit_, static_cast<size_t>(capacity));
    std::copy_n(hits_.begin() + static_cast<std::ptrdiff_t>(nextHit_), n, recnos);
    nextHit_ += n;
    return static_cast<int>(n);
}

int FtsIndex::lastRecs(int* recnos, int capacity) {
    if (capacity < 0 || (recnos == nullptr && capacity > 0))
        return FtsErrArgument;
    const size_t n = std::min(hits_.size() - nextHit_, static_cast<size_t>(capacity));
    std::copy_n(hits_.rbegin(), n, recnos);
    hits_.resize(hits_.size() - n);
    return static_cast<int>(n);
}

int FtsIndex::verifyConnection() {
    if (verifyDb_ != nullptr)
        return 0;
    int rc = sqlite3_open_v2(":memory:", &verifyDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        const std::string schema =
            std::string("CREATE VIRTUAL TABLE probe USING fts5(body, ") + kTokenizer + ")";
        rc = execute(verifyDb_, schema.c_str());
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(verifyDb_);
        verifyDb_ = nullptr;
        return errorFor(rc);
    }
    return 0;
}

int FtsIndex::verify(const char* text, const char* words, int mode) {
    if (text == nullptr || words == nullptr)
        return FtsErrArgument;
    WordJoin join;
    switch (mode) {
        case FtsVerifyAnyWord:
            join = WordJoin::AnyWord;
            break;
        case FtsVerifyPhrase:
            join = WordJoin::Phrase;
            break;
        case FtsVerifyAllWords:
        case FtsVerifyWordGroup:
            join = WordJoin::AllWords;
            break;
        default:
            return FtsErrArgument;
    }
    const std::string expr = buildMatchExpression(words, join);
    if (expr.empty())
        return 0;
    int rc = verifyConnection();
    if (rc < 0)
        return rc;

    // The text is matched by the same tokenizer and query as the index itself, in a private
    // one-row index, so a verified hit and a found entry follow the same rules.
    {
        sqlite3_stmt* stmt = kept(verifyDb_, "DELETE FROM probe", rc);
        if (!stmt)
            return errorFor(rc);
        Use st(stmt);
        if ((rc = st.step()) != SQLITE_DONE)
            return errorFor(rc);
    }
    {
        sqlite3_stmt* stmt = kept(verifyDb_, "INSERT INTO probe(rowid, body) VALUES(1, ?)", rc);
        if (!stmt)
            return errorFor(rc);
        Use st(stmt);
        st.bindText(1, text);
        if ((rc = st.step()) != SQLITE_DONE)
            return errorFor(rc);
    }
    sqlite3_stmt* stmt = kept(verifyDb_, "SELECT count(*) FROM probe WHERE probe MATCH ?", rc);
    if (!stmt)
        return errorFor(rc);
    Use st(stmt);
    st.bindText(1, expr);
    if ((rc = st.step()) != SQLITE_ROW)
        return errorFor(rc);
    return st.columnInt(0) > 0 ? 1 : 0;
}

int FtsIndex::close() {
    if (!inTransaction_)
        return 0;
    int rc = execute(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        // A reader kept the file past the busy time-out, or the write failed: keep the file as it was.
        execute(db_, "ROLLBACK");
        inTransaction_ = false;
        return errorFor(rc);
    }
    inTransaction_ = false;
    return 0;
}

}  // namespace fts
