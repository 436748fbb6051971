#include "training/library_status.h"

namespace training {

QString libraryStatus(const QDate& outDate, const QDate& dueDate, const QDate& today) {
    if (!outDate.isValid())
        return QStringLiteral("IN");
    if (dueDate.isValid() && dueDate < today)
        return QStringLiteral("OVERDUE");
    return QStringLiteral("OUT");
}

}  // namespace training
