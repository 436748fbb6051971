#include "platform/data/record_membership.h"

#include <algorithm>
#include <vector>

#include "platform/data/table.h"
#include "platform/xbase/table.h"

namespace data {

bool isListed(TTable& table, quint32 recno) {
    if (table.hasRange())
        return table.recordNumbers().contains(recno);
    xbase::Table* engine = table.engine();
    if (!engine || recno == 0 || recno > engine->physicalCount())
        return false;
    std::vector<char> bytes(engine->header().recordLength);
    engine->readRecord(recno, bytes);
    return engine->isVisible(recno, bytes);
}

QVector<quint32> listedAfter(TTable& table, quint32 after, int limit) {
    xbase::Table* engine = table.engine();
    QVector<quint32> numbers;
    if (!table.active() || !engine || limit <= 0)
        return numbers;
    const quint32 saved = engine->recno();
    try {
        if (after == 0)
            engine->top();
        else if (engine->goTo(after))
            engine->skip(1);
        while (!engine->eof()) {
            numbers.append(engine->recno());
            if (numbers.size() >= limit)
                break;
            engine->skip(1);
        }
    } catch (...) {
        engine->goTo(saved);
        throw;
    }
    engine->goTo(saved);
    return numbers;
}

QVector<quint32> listedBefore(TTable& table, quint32 before, int limit) {
    xbase::Table* engine = table.engine();
    QVector<quint32> numbers;
    if (!table.active() || !engine || limit <= 0 || before == 0)
        return numbers;
    const quint32 saved = engine->recno();
    try {
        if (engine->goTo(before)) {
            engine->skip(-1);
            while (!engine->bof()) {
                numbers.append(engine->recno());
                if (numbers.size() >= limit)
                    break;
                engine->skip(-1);
            }
        }
    } catch (...) {
        engine->goTo(saved);
        throw;
    }
    engine->goTo(saved);
    std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace data
