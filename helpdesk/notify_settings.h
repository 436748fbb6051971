#pragma once
// What the notification commands of the work-order window send, worked out from plain values:
// the notification defaults (the one record of NCONFIG.DBF), the paging values of a staff member
// (STAF.DBF), and the work order's number and summary. The dialogs read the tables into these
// structures and call the functions here, so every rule can be checked without a table or a form.

#include <QString>
#include <QStringList>

#include "core/settings_tables.h"
#include "platform/pager/power_page.h"

namespace helpdesk {

// NCONFIG.DBF, one record.
using NotifyConfig = core::NotificationSettings;

// The paging values of one STAF.DBF record.
struct StaffPaging {
    QString name;
    QString port, accessId, pagerId, beeper, beepRetMsg;
};

struct AlphaPageSettings {
    QString port, speed, initString, dialString, accessNumber, pagerId, maxBlock;
};

struct BeeperSettings {
    QString port, speed, initString, dialString, beeperNumber, delay, displayNumber, terminator;
};

// The staff member's own port, pager ID and access number, each falling back to the default of
// the notification settings when empty.
AlphaPageSettings alphaPageSettings(const StaffPaging& staff, const NotifyConfig& config);
// The staff member's own port, beeper number and display number, each falling back likewise.
BeeperSettings beeperSettings(const StaffPaging& staff, const NotifyConfig& config);

// The texts handed to the pager, in their order (the result comes back separately):
// port, speed, init string, dial string, access number, pager ID, maximum block, message, "".
QStringList alphaPageArguments(const AlphaPageSettings& settings, const QString& pagerId,
                               const QString& message);
// port, "B" + speed, init string, dial string, terminating character, beeper number, delay,
// display number, "".
QStringList beeperArguments(const BeeperSettings& settings, const QString& beeperNumber,
                            const QString& displayNumber);

// Sends through the pager; returns the pager's result text.
QString sendPage(const QStringList& arguments);
QString sendPage(const QStringList& arguments, const pager::PagerTimings& timings);

// "W0 # " + number + " - " + summary (the letter W and the digit zero, as the pager dialog has
// always offered it).
QString alphaPageMessage(const QString& woNumber, const QString& task);
// "WO # " + number + " - " + summary: the mail subject and the network message.
QString workOrderCaption(const QString& woNumber, const QString& task);

}  // namespace helpdesk
