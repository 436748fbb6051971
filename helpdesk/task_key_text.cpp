#include "helpdesk/task_key_text.h"

namespace helpdesk {

QString taskKeyText(const QString& task, const QString& note, const QString& descript) {
    QString key = task + QLatin1Char(' ');
    if (!note.isEmpty())
        key += note;
    if (!descript.isEmpty())
        key += QLatin1Char(' ') + descript;
    return key;
}

}  // namespace helpdesk
