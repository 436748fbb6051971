#include "training/library_status.h"

namespace training {

QString libraryStatus(const QDate& outDate, const QDate& dueDate) {
    if (!outDate.isValid())
        return QStringLiteral("IN");
    if (dueDate.isValid() && dueDate < outDate)
        return QStringLiteral("OVERDUE");
    return QStringLiteral("OUT");
}

}  // namespace training
