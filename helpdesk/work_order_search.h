#pragma once
// The work-order full-text search: up to three word groups looked up in the work orders' full-text
// index, each hit confirmed against the record's own text, joined with And, Or and Not.

#include <QString>
#include <QVector>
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

// The searchable text of a TASKS.DBF record by its number; nullopt when it cannot be read.
using TaskTextSource = std::function<std::optional<QString>(quint32 recno)>;

struct WorkOrderSearchResult {
    int openError = 0;         // negative: the index could not be opened for searching
    QVector<quint32> records;  // the matching record numbers, ascending
};

// The words handed to the index are held in a buffer of this many characters (its end mark included).
inline constexpr int kSearchWordBuffer = 100;

// `words` cut to fit the word buffer, at the end of a whole word so that no cut word matches as
// another one.
QString fitSearchWords(const QString& words);

WorkOrderSearchResult searchWorkOrders(const QString& indexFile, const WorkOrderSearchRequest& request,
                                       const TaskTextSource& recordText);

// A read-only reader of TASKS.DBF beside the window's own tables, for the hits' texts.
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
