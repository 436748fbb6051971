#pragma once
// TFts: the program's handle on one open full-text index. Each operation forwards to the full-text
// library and returns its integer result unchanged (negative: the library's error number); the
// wrapper shows no message and raises nothing, so every caller decides what to tell the user.
//
// Callers open the index for one update or one search and close it at once; the library keeps a
// search's connection and statements for the next search of the same file.

#include <QObject>
#include <QString>

namespace core {

// How FtsVerify matches the words against a text; the library receives the ordinal + 1.
enum class FtsVerifyMode {
    AnyWord,    // 1: one of the words
    Phrase,     // 2: the words in order, next to each other
    AllWords,   // 3: every word (a group joined with And)
    WordGroup,  // 4: every word (a single group)
};

class TFts : public QObject {
    Q_OBJECT
public:
    static constexpr int OpenUpdate = 64;   // before a work order is posted or deleted
    static constexpr int OpenSearch = 128;  // for a search

    explicit TFts(QObject* owner = nullptr);
    ~TFts() override;  // an index still open is closed, so no lock outlives its owner

    // The result becomes the handle: 0 or more is an open index, negative an error number.
    int Open(const QString& fileName, int mode, int flags);
    int CreateIndex(const QString& fileName, int param1, int param2, int param3, int param4);

    int Add(const QString& text);
    int Replace(const QString& text, int recNo);
    int Delete(int recNo);
    // Adds empty entries until the index holds `count` (see FtsPad).
    int Pad(int count);
    int NumRecs();
    int SetSearch(const QString& words);
    int NextRec();
    // The hits of the search not handed out yet, and the next of them, up to `capacity`, in one call.
    int HitsLeft();
    int NextRecs(int* recNos, int capacity);
    // The same hits from the other end, the highest number first.
    int LastRecs(int* recNos, int capacity);
    int Verify(const QString& text, const QString& words, FtsVerifyMode mode);
    int Close();

    // The result of the last Open or CreateIndex.
    int handle() const { return handle_; }

private:
    int handle_ = -1;
    bool open_ = false;
};

}  // namespace core
