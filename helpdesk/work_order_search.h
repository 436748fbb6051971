#pragma once
// The work-order full-text search: up to three word groups looked up in the work orders' full-text
// index, joined with And, Or and Not.
//
// A hit is confirmed by the text its entry holds, in the index's own query: each save writes the
// entry from the record (and a rebuild writes them all), and the group's words must occur in that text
// as the group's verify mode asks (every word, the mode of both an And-joined and a single group). So
// a search reads no work order, however many hits it has, and takes the hits from the index a piece at
// a time without a list of their own; the index keeps its connection and statements from one search to
// the next, so only a program's first search prepares any.

#include <QString>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace c4 {
struct CODE4;
struct DATA4;
}  // namespace c4

namespace helpdesk {

enum class SearchJoin { And, Or, Not };

struct WorkOrderSearchRequest {
    QString words1, words2, words3;
    SearchJoin join1 = SearchJoin::And;  // how group 2 joins group 1
    SearchJoin join2 = SearchJoin::And;  // how group 3 joins the result
};

struct WorkOrderSearchResult {
    int openError = 0;         // negative: the index could not be opened for searching
    bool cancelled = false;    // stopped by the user: `records` holds the hits handed out before
    QVector<quint32> records;  // the matching record numbers, ascending
};

// How far a search has come: the word groups looked up of those it will look up.
using SearchProgress = std::function<void(int groupsDone, int groups)>;

// Hits handed out while the search runs. Each hit is final when it is handed out: the groups joined
// with Not are looked up first, so nothing handed out is taken back later, and no hit comes twice.
struct SearchHits {
    // Called on the searching thread; the numbers ascend within a batch, and each group's batches go
    // out from its highest numbers (the newest work orders) down.
    std::function<void(const QVector<quint32>& batch)> batch;
    int batchHits = 2048;  // a batch goes out when it holds this many hits,
    int batchMs = 100;     // or when its first hit has waited this long, and at the end of a group
};

// The words handed to the index are held in a buffer of this many characters (its end mark included).
inline constexpr int kSearchWordBuffer = 100;

// `words` cut to fit the word buffer, at the end of a whole word so that no cut word matches as
// another one.
QString fitSearchWords(const QString& words);

// Runs on any thread (the window runs it on one of its own); `progress` and `hits` are called on that
// thread, `cancel` is polled between hits.
WorkOrderSearchResult searchWorkOrders(const QString& indexFile, const WorkOrderSearchRequest& request,
                                       const SearchProgress& progress = {},
                                       const std::atomic<bool>* cancel = nullptr,
                                       const SearchHits& hits = {});

// A read-only reader of TASKS.DBF beside the window's own tables: a search runs only while the work
// orders can be read.
class TaskTextReader {
public:
    TaskTextReader();
    ~TaskTextReader();
    TaskTextReader(const TaskTextReader&) = delete;
    TaskTextReader& operator=(const TaskTextReader&) = delete;

    // False (and nothing said) when the table cannot be opened.
    bool open(const QString& dataDirectory);
    bool isOpen() const { return tasks_ != nullptr; }
    void close();
    // " " + TASK as stored, a blank, NOTE, a blank, DESCRIPT; nullopt when the record cannot be read.
    std::optional<QString> text(quint32 recno);

private:
    std::unique_ptr<c4::CODE4> code_;
    c4::DATA4* tasks_ = nullptr;
};

}  // namespace helpdesk
