#include "helpdesk/work_order_search.h"

#include <algorithm>
#include <iterator>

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

// The hits of one group, ascending. The index matches every word of the group against each entry's
// text, which confirms the hit under both verify modes the search uses.
QVector<quint32> searchGroup(core::TFts& fts, const QString& words, const std::atomic<bool>* cancel) {
    QVector<quint32> hits;
    if (fts.SetSearch(fitSearchWords(words)) != 1)
        return hits;
    // Any value but a record number ends the walk: an error repeated forever must not hang the window.
    for (int n = fts.NextRec(); n > 0; n = fts.NextRec()) {
        if (cancel && (hits.size() & 0xfff) == 0 && cancel->load())
            return {};
        hits.append(static_cast<quint32>(n));
    }
    return hits;
}

// Both lists ascending: a joined with b (Or) or a without b (Not).
QVector<quint32> joined(const QVector<quint32>& a, const QVector<quint32>& b, SearchJoin join) {
    QVector<quint32> out;
    out.reserve(join == SearchJoin::Or ? a.size() + b.size() : a.size());
    if (join == SearchJoin::Or)
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    else
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

WorkOrderSearchResult searchWorkOrders(const QString& indexFile, const WorkOrderSearchRequest& r,
                                       const SearchProgress& progress, const std::atomic<bool>* cancel) {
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
    const bool group2 = !r.words2.isEmpty() && r.join1 != SearchJoin::And;
    const bool group3 = !r.words3.isEmpty() && r.join2 != SearchJoin::And;
    const int groups = 1 + int(group2) + int(group3);
    int done = 0;
    const auto stepped = [&] {
        if (progress)
            progress(++done, groups);
        return cancel && cancel->load();
    };

    QString words = QLatin1Char(' ') + r.words1;
    if (and1)
        words += twoBlanks + r.words2;
    if (and2)
        words += twoBlanks + r.words3;
    QVector<quint32> combined = searchGroup(fts, words.toUpper(), cancel);
    bool stopped = stepped();

    if (!stopped && group2) {
        QString words2 = QLatin1Char(' ') + r.words2;
        if (and2)
            words2 += twoBlanks + r.words3;
        combined = joined(combined, searchGroup(fts, words2.toUpper(), cancel), r.join1);
        stopped = stepped();
    }
    if (!stopped && group3) {
        combined = joined(combined, searchGroup(fts, QLatin1Char(' ') + r.words3, cancel), r.join2);
        stopped = stepped();
    }
    fts.Close();
    if (stopped || (cancel && cancel->load())) {
        result.cancelled = true;
        return result;
    }
    result.records = std::move(combined);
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
