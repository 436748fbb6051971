#include "platform/report/report_stem.h"

namespace report {

bool isCatalogueStem(const QString& stem) {
    if (stem.isEmpty() || stem.size() > 10 || stem.front() == QLatin1Char(' ') ||
        stem.back() == QLatin1Char(' '))
        return false;
    for (QChar c : stem) {
        const bool plain = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
                           c == QLatin1Char('-') || c == QLatin1Char('$') || c == QLatin1Char('~') ||
                           c == QLatin1Char(' ');
        if (!plain)
            return false;
    }
    return true;
}

}  // namespace report
