#include "helpdesk/work_order_search.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/fts_wrapper.h"
#include "platform/c4/c4.h"
#include "platform/data/code_page.h"

namespace helpdesk {

QString fitSearchWords(const QString& words) {
    const int room = kSearchWordBuffer - 1;
    if (words.size() <= room)
        return words;
    QString cut = words.left(room);
    if (!words.at(room).isSpace()) {
        const int lastBlank = cut.lastIndexOf(QLatin1Char(' '));
        cut = lastBlank < 0 ? QString() : cut.left(lastBlank);
    }
    return cut;
}

namespace {

// How often, in hits, a long walk looks at the cancel flag and the batch's age.
constexpr int kCheckEvery = 256;

struct Group {
    QString words;
    SearchJoin join;  // how the group joins what comes before it (And: the first group)
};

// Hits are taken from the index this many at a time, without a list of a group's hits of their own.
constexpr int kPiece = 4096;

// Calls fn(recno) for each hit of the search set on `fts`, ascending, until fn returns false.
template <typename Fn>
void walkHits(core::TFts& fts, Fn&& fn) {
    int piece[kPiece];
    // Any value but a record number ends the walk: an error repeated forever must not hang the window.
    for (int got = fts.NextRecs(piece, kPiece); got > 0; got = fts.NextRecs(piece, kPiece))
        for (int k = 0; k < got; ++k)
            if (piece[k] <= 0 || !fn(static_cast<quint32>(piece[k])))
                return;
}

// As walkHits, the highest record number first.
template <typename Fn>
void walkHitsNewestFirst(core::TFts& fts, Fn&& fn) {
    int piece[kPiece];
    for (int got = fts.LastRecs(piece, kPiece); got > 0; got = fts.LastRecs(piece, kPiece))
        for (int k = 0; k < got; ++k)
            if (piece[k] <= 0 || !fn(static_cast<quint32>(piece[k])))
                return;
}

// Sets the search for one group; the hits it found, or 0 when there are none or it fails. The index
// matches every word of the group against each entry's text, which confirms the hit under both verify
// modes the search uses.
int setGroup(core::TFts& fts, const QString& words) {
    if (fts.SetSearch(fitSearchWords(words)) != 1)
        return 0;
    return std::max(fts.HitsLeft(), 0);
}

// The hits of one group, ascending; empty when cancelled.
QVector<quint32> searchGroup(core::TFts& fts, const QString& words, const std::atomic<bool>* cancel) {
    QVector<quint32> hits;
    hits.reserve(setGroup(fts, words));
    bool stopped = false;
    walkHits(fts, [&](quint32 n) {
        if (cancel && (hits.size() % kCheckEvery) == 0 && cancel->load()) {
            stopped = true;
            return false;
        }
        hits.append(n);
        return true;
    });
    return stopped ? QVector<quint32>() : hits;
}

// Collects the hits to hand out and hands them out in batches.
class Batcher {
public:
    explicit Batcher(const SearchHits& hits) : hits_(hits) {
        if (hits_.batch)
            batch_.reserve(std::max(hits_.batchHits, 1));
    }

    // True when the hit sent a batch out.
    bool add(quint32 recno) {
        if (!hits_.batch)
            return false;
        if (batch_.isEmpty())
            clock_.start();
        batch_.append(recno);
        if (batch_.size() < hits_.batchHits &&
            (batch_.size() % kCheckEvery != 0 || clock_.elapsed() < hits_.batchMs))
            return false;
        flush();
        return true;
    }
    void flush() {
        if (batch_.isEmpty())
            return;
        std::reverse(batch_.begin(), batch_.end());  // taken newest first, handed out ascending
        hits_.batch(batch_);
        batch_.clear();
    }

private:
    const SearchHits& hits_;
    QVector<quint32> batch_;
    QElapsedTimer clock_;
};

bool contains(const QVector<quint32>& sorted, quint32 recno) {
    return std::binary_search(sorted.begin(), sorted.end(), recno);
}

}  // namespace

WorkOrderSearchResult searchWorkOrders(const QString& indexFile, const WorkOrderSearchRequest& r,
                                       const SearchProgress& progress, const std::atomic<bool>* cancel,
                                       const SearchHits& hits) {
    WorkOrderSearchResult result;
    if (r.words1.isEmpty())
        return result;
    core::TFts fts;
    const int opened = fts.Open(indexFile, core::TFts::OpenSearch, 0);
    if (opened < 0) {
        result.openError = opened;
        return result;
    }
    const QString twoBlanks = QStringLiteral("  ");
    const bool and1 = r.join1 == SearchJoin::And && !r.words2.isEmpty();
    const bool and2 = r.join2 == SearchJoin::And && !r.words3.isEmpty();
    std::vector<Group> groups;
    {
        QString words = QLatin1Char(' ') + r.words1;
        if (and1)
            words += twoBlanks + r.words2;
        if (and2)
            words += twoBlanks + r.words3;
        groups.push_back({words.toUpper(), SearchJoin::And});
    }
    if (!r.words2.isEmpty() && r.join1 != SearchJoin::And) {
        QString words = QLatin1Char(' ') + r.words2;
        if (and2)
            words += twoBlanks + r.words3;
        groups.push_back({words.toUpper(), r.join1});
    }
    if (!r.words3.isEmpty() && r.join2 != SearchJoin::And)
        groups.push_back({QLatin1Char(' ') + r.words3, r.join2});  // handed over as typed

    const auto stopped = [cancel] { return cancel && cancel->load(); };
    int done = 0;
    const auto stepped = [&] {
        if (progress)
            progress(++done, int(groups.size()));
        return stopped();
    };

    // ((g1 op g2) op g3) holds a record when a group that adds it (the first, or one joined with Or)
    // finds it and no later group joined with Not does. The groups that take away run first, so that
    // every hit of the others is final as soon as it is found.
    std::vector<QVector<quint32>> takenAway(groups.size());
    bool cancelled = false;
    for (size_t i = 0; i < groups.size() && !cancelled; ++i)
        if (groups[i].join == SearchJoin::Not) {
            takenAway[i] = searchGroup(fts, groups[i].words, cancel);
            cancelled = stepped();
        }

    Batcher batcher(hits);
    QVector<quint32> found;
    std::vector<uint64_t> seen;  // the hits found so far, a bit per record, once a second group adds
    for (size_t i = 0; i < groups.size() && !cancelled; ++i) {
        if (groups[i].join == SearchJoin::Not)
            continue;
        const int groupHits = setGroup(fts, groups[i].words);
        std::vector<const QVector<quint32>*> later;
        for (size_t j = i + 1; j < groups.size(); ++j)
            if (groups[j].join == SearchJoin::Not && !takenAway[j].isEmpty())
                later.push_back(&takenAway[j]);
        const bool first = found.isEmpty() && seen.empty();
        const qsizetype before = found.size();
        found.reserve(before + groupHits);
        qsizetype k = 0;
        // The lists show the newest work orders first: handed out from the newest, the first batch
        // holds what a list's first page shows, and the list finds it among its first keys instead of
        // after every older one.
        walkHitsNewestFirst(fts, [&](quint32 n) {
            if (k++ % kCheckEvery == 0 && stopped()) {
                cancelled = true;
                return false;
            }
            if (std::any_of(later.begin(), later.end(), [n](auto* list) { return contains(*list, n); }))
                return true;
            if (!first) {
                if (seen.size() <= n / 64)
                    seen.resize(n / 64 + 1, 0);
                if (seen[n / 64] >> (n % 64) & 1)
                    return true;
            }
            found.append(n);
            // A cancel pressed while the window took a batch stops the search before the next one.
            if (batcher.add(n) && stopped()) {
                cancelled = true;
                return false;
            }
            return true;
        });
        batcher.flush();
        // Both stretches ascend: one merge keeps the whole list in order.
        std::reverse(found.begin() + before, found.end());
        std::inplace_merge(found.begin(), found.begin() + before, found.end());
        if (i + 1 < groups.size()) {
            for (const quint32 n : std::as_const(found)) {
                if (seen.size() <= n / 64)
                    seen.resize(n / 64 + 1, 0);
                seen[n / 64] |= uint64_t(1) << (n % 64);
            }
        }
        if (!cancelled)
            cancelled = stepped();
    }
    fts.Close();
    result.cancelled = cancelled || stopped();
    result.records = std::move(found);
    return result;
}

TaskTextReader::TaskTextReader() = default;
TaskTextReader::~TaskTextReader() {
    close();
}

bool TaskTextReader::open(const QString& dataDirectory) {
    close();
    code_ = c4::code4initP();
    c4::code4readOnly(code_.get(), 1);
    code_->directory = dataDirectory.toStdString();
    tasks_ = c4::d4open(code_.get(), "Tasks");
    if (!tasks_)
        code_.reset();
    return tasks_ != nullptr;
}

void TaskTextReader::close() {
    if (tasks_)
        c4::d4close(tasks_);
    tasks_ = nullptr;
    code_.reset();
}

std::optional<QString> TaskTextReader::text(quint32 recno) {
    if (!tasks_ || c4::d4go(tasks_, static_cast<long>(recno)) != c4::r4success)
        return std::nullopt;
    auto read = [this](const char* name, bool memo) -> QString {
        c4::FIELD4* field = c4::d4field(tasks_, name);
        if (!field)
            return {};
        const std::string bytes = memo ? c4::f4memoStr(field) : c4::f4str(field);
        return data::decodeText(bytes, data::CodePage::Windows1252);
    };
    // A blank between the parts keeps a summary that fills its field from running into the note.
    QString text = QLatin1Char(' ') + read("TASK", false);
    const QString note = read("NOTE", true);
    if (!note.isEmpty())
        text += QLatin1Char(' ') + note;
    const QString descript = read("DESCRIPT", true);
    if (!descript.isEmpty())
        text += QLatin1Char(' ') + descript;
    return text;
}

}  // namespace helpdesk
