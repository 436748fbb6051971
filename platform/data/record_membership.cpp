#include "platform/data/record_membership.h"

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

}  // namespace data
