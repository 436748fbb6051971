#include "helpdesk/work_order_filter.h"

#include "core/text_helpers.h"
#include "platform/xbase/quoting.h"

namespace helpdesk {

namespace {

// `UPPER(<field>) = UPPER("<value> ")`, or .F. when the value cannot be quoted.
QString upperCondition(const char* field, const QString& value) {
    const std::string lhs = std::string("UPPER(") + field + ")";
    return QString::fromStdString(xbase::stringCondition(lhs, "=", value.toStdString() + " ", true));
}

QString dateCondition(const char* op, const QDate& date) {
    const auto d = xbase::Date::fromYmd(date.year(), date.month(), date.day());
    return QStringLiteral("(ReqDate %1 %2)")
        .arg(QString::fromLatin1(op), QString::fromStdString(xbase::dateLiteral(d.value_or(xbase::Date()))));
}

}  // namespace

QString assigneeBaseFilter(const QString& userName) {
    return QLatin1Char('(') + upperCondition("RESPONS", userName) + QLatin1Char(')');
}

QString viewBaseFilter(WorkOrderView view, const QString& baseFilter) {
    switch (view) {
        case WorkOrderView::All:
            return baseFilter;
        case WorkOrderView::Closed:
            return baseFilter.isEmpty()
                       ? QStringLiteral("(.NOT. (COMPLETED = CTOD(\"\")))")
                       : baseFilter + QStringLiteral(".AND.(.NOT. (COMPLETED = CTOD(\"\")))");
        case WorkOrderView::Open:
            break;
    }
    return baseFilter.isEmpty() ? QStringLiteral("(COMPLETED = CTOD(\"\"))")
                                : baseFilter + QStringLiteral(".AND. (COMPLETED = CTOD(\"\"))");
}

QString buildWorkOrderFilter(const QString& base, const WorkOrderCriteria& criteria) {
    QString filter = base;
    const std::pair<const char*, const QString*> texts[] = {
        {"RESPONS", &criteria.respons}, {"REQUEST", &criteria.requestor}, {"PRIORITY", &criteria.priority},
        {"TYPE", &criteria.type},       {"DEPT_NUM", &criteria.deptNum},
    };
    for (const auto& [field, text] : texts) {
        const QString value = core::TrimBlanks(*text);
        if (!value.isEmpty())
            filter += QStringLiteral(".AND. (") + upperCondition(field, value) + QLatin1Char(')');
    }
    if (criteria.from.isValid())
        filter += QStringLiteral(".AND. ") + dateCondition(">=", criteria.from);
    if (criteria.to.isValid())
        filter += QStringLiteral(".AND. ") + dateCondition("<=", criteria.to);
    if (filter.startsWith(QLatin1String(".AND.")))
        filter.remove(0, 6);
    return filter;
}

}  // namespace helpdesk
