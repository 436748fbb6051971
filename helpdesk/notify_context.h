#pragma once
// What the notification commands need of the work-order window and the help-desk data module.
// The window fills this in; the tables are those of the data module (the dialogs move the staff
// table's record, as the staff boxes always have).

#include <QString>
#include <QStringList>
#include <functional>

#include "helpdesk/notify_settings.h"

namespace data {
class TTable;
}

namespace helpdesk {

// The work order on screen.
struct WorkOrderView {
    QString woNumber;     // WO_NUM as text
    QString task;         // the summary (TASK)
    QString description;  // the description memo as shown (DESCRIPT)
    QString request;      // the requestor (REQUEST)
    QString respons;      // the assignee (RESPONS)
};

struct NotifyContext {
    QString dataDirectory;                     // NCONFIG.DBF and Send.Pif; the current directory when empty
    data::TTable* staff = nullptr;             // STAF.DBF, open (dmHD.tblStaf)
    data::TTable* workstations = nullptr;      // WORKSTAT.DBF, open (dmHD.tblWorkStat)
    std::function<WorkOrderView()> workOrder;  // read at the moment of use
    // Sends a page with the pager's argument list and returns its result text.
    std::function<QString(const QStringList&)> pager = [](const QStringList& arguments) {
        return sendPage(arguments);
    };

    QString directory() const;
    WorkOrderView currentWorkOrder() const { return workOrder ? workOrder() : WorkOrderView{}; }
};

}  // namespace helpdesk
