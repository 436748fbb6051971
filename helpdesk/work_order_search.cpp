#include "helpdesk/work_order_search.h"

#include <algorithm>
#include <set>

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

// The hits of one group that the record texts confirm.
std::set<quint32> searchGroup(core::TFts& fts, const QString& words, bool upperText, core::FtsVerifyMode mode,
                              const TaskTextSource& recordText) {
    std::set<quint32> hits;
    const QString fitted = fitSearchWords(words);
    if (fts.SetSearch(fitted) != 1)
        return hits;
    // Any value but a record number ends the walk: an error repeated forever must not hang the window.
    for (int n = fts.NextRec(); n > 0; n = fts.NextRec()) {
        const std::optional<QString> text = recordText ? recordText(static_cast<quint32>(n)) : std::nullopt;
        if (!text)
            continue;  // unreadable: the hit cannot be confirmed
        if (fts.Verify(upperText ? text->toUpper() : *text, fitted, mode) == 1)
            hits.insert(static_cast<quint32>(n));
    }
    return hits;
}

}  // namespace

WorkOrderSearchResult searchWorkOrders(const QString& indexFile, const WorkOrderSearchRequest& r,
                                       const TaskTextSource& recordText) {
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

    QString words = QLatin1Char(' ') + r.words1;
    if (and1)
        words += twoBlanks + r.words2;
    if (r.join2 == SearchJoin::And && !r.words3.isEmpty())
        words += twoBlanks + r.words3;
    std::set<quint32> combined =
        searchGroup(fts, words.toUpper(), true,
                    and1 ? core::FtsVerifyMode::AllWords : core::FtsVerifyMode::WordGroup, recordText);

    if (!r.words2.isEmpty() && r.join1 != SearchJoin::And) {
        QString words2 = QLatin1Char(' ') + r.words2;
        if (and2)
            words2 += twoBlanks + r.words3;
        const std::set<quint32> list2 =
            searchGroup(fts, words2.toUpper(), false,
                        and2 ? core::FtsVerifyMode::AllWords : core::FtsVerifyMode::WordGroup, recordText);
        for (const quint32 n : list2) {
            if (r.join1 == SearchJoin::Or)
                combined.insert(n);
            else
                combined.erase(n);
        }
    }
    if (!r.words3.isEmpty() && r.join2 != SearchJoin::And) {
        const std::set<quint32> list3 =
            searchGroup(fts, QLatin1Char(' ') + r.words3, false, core::FtsVerifyMode::WordGroup, recordText);
        for (const quint32 n : list3) {
            if (r.join2 == SearchJoin::Or)
                combined.insert(n);
            else
                combined.erase(n);
        }
    }
    fts.Close();
    result.records = QVector<quint32>(combined.begin(), combined.end());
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
