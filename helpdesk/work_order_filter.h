#pragma once
// The expressions that restrict the work-order list: the view's base (open, closed or all orders,
// and for a Login-ID Only user the orders assigned to that user) and the filter dialog's criteria.
// Every value enters an expression as a literal built by the engine's quoting helpers, so no typed or
// stored text can change what the expression does.

#include <QDate>
#include <QString>

namespace helpdesk {

enum class WorkOrderView { Open, Closed, All };

// `(UPPER(RESPONS) = UPPER("<name> "))`: the orders assigned to the user.
QString assigneeBaseFilter(const QString& userName);

// The base handed to the filter dialog for a view, given the user's base filter (possibly empty).
QString viewBaseFilter(WorkOrderView view, const QString& baseFilter);

struct WorkOrderCriteria {
    QString respons, requestor, priority, type, deptNum;
    QDate from, to;  // null: no limit
};

// The base followed by one ".AND. (...)" condition for each criterion given, in the order
// Responsible, Requestor, Priority, Type, Dept. #, From, To; without a base the leading ".AND. " goes.
QString buildWorkOrderFilter(const QString& base, const WorkOrderCriteria& criteria);

}  // namespace helpdesk
