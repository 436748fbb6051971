#include "helpdesk/work_order_notifier.h"

#include <QAction>
#include <QMenu>
#include <exception>

#include "core/busy_cursor.h"
#include "helpdesk/net_send_form.h"
#include "helpdesk/pager_forms.h"
#include "helpdesk/table_lookup.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"

namespace helpdesk {

namespace {
const QString kMailCaption = QStringLiteral("Mail eXtension v1.51");
}

WorkOrderNotifier::WorkOrderNotifier(QWidget* window, NotifyContext context)
    : QObject(window), window_(window), context_(std::move(context)) {
    Notify1 = new QMenu(QStringLiteral("&Notify"), window);
    Notify1->setObjectName(QStringLiteral("Notify1"));
    EMail1 = Notify1->addMenu(QStringLiteral("&E-Mail"));
    EMail1->setObjectName(QStringLiteral("EMail1"));
    EmailUser = EMail1->addAction(QStringLiteral("User"));
    EmailUser->setObjectName(QStringLiteral("EmailUser"));
    Responsible1 = EMail1->addAction(QStringLiteral("Responsible"));
    Responsible1->setObjectName(QStringLiteral("Responsible1"));
    Beeper1 = Notify1->addAction(QStringLiteral("&Beeper"));
    Beeper1->setObjectName(QStringLiteral("Beeper1"));
    AlphaPager1 = Notify1->addAction(QStringLiteral("&Alpha Pager"));
    AlphaPager1->setObjectName(QStringLiteral("AlphaPager1"));
    NetworkMessage1 = Notify1->addAction(QStringLiteral("&Network Message"));
    NetworkMessage1->setObjectName(QStringLiteral("NetworkMessage1"));

    connect(EmailUser, &QAction::triggered, this, &WorkOrderNotifier::EmailUserClick);
    connect(Responsible1, &QAction::triggered, this, &WorkOrderNotifier::Responsible1Click);
    connect(Beeper1, &QAction::triggered, this, &WorkOrderNotifier::Beeper1Click);
    connect(AlphaPager1, &QAction::triggered, this, &WorkOrderNotifier::AlphaPager1Click);
    connect(NetworkMessage1, &QAction::triggered, this, &WorkOrderNotifier::NetworkMessage1Click);
}

template <class Command>
void WorkOrderNotifier::guarded(Command command) {
    try {
        command();
    } catch (const std::exception& error) {
        ui::showError(QString::fromUtf8(error.what()), {}, window_);
    }
}

bool WorkOrderNotifier::CheckMailSession() {
    if (MXSession1.Active())
        return true;
    ui::showError(QStringLiteral("No Active Session available"), {}, window_);
    return false;
}

QString WorkOrderNotifier::emailAddressOf(data::TTable* table, const QString& name) {
    if (!table || !moveToName(*table, name))
        return {};
    return fieldText(*table, QStringLiteral("EMAILADDR"));
}

void WorkOrderNotifier::EmailUserClick() {
    guarded([this] {
        mailWorkOrder(emailAddressOf(context_.workstations, context_.currentWorkOrder().request));
    });
}

void WorkOrderNotifier::Responsible1Click() {
    guarded([this] { mailWorkOrder(emailAddressOf(context_.staff, context_.currentWorkOrder().respons)); });
}

void WorkOrderNotifier::mailWorkOrder(const QString& address) {
    const NotifyConfig config = core::readNotificationSettings(context_.directory().toStdString());
    const WorkOrderView wo = context_.currentWorkOrder();
    MXSession1.setMailType(mail::mailTypeFor(config.emailType.toStdString()));
    MXSession1.SignOn();
    // The mail system says in its own words why it could not sign on.
    if (!MXSession1.Active() && !MXSession1.ErrorText().empty())
        ui::showError(QString::fromStdString(MXSession1.ErrorText()), kMailCaption, window_);
    if (!CheckMailSession())
        return;
    MXRecipient1.Clear();
    MXRecipient1.setAddress(address.toStdString());
    MXRecipient1.Add(mail::rkTo);
    MXMessage2.NewMessage();
    MXMessage2.setRecipients(&MXRecipient1);
    MXMessage2.setSubject(workOrderCaption(wo.woNumber, wo.task).toStdString());
    MXMessage2.setText(wo.description.toStdString());
    {
        BusyCursor busy;
        MXMessage2.Send();
    }
    if (MXMessage2.ErrorCode() != mail::meNone)
        ui::showError(QStringLiteral("Unable to Send Message"), kMailCaption, window_);
}

void WorkOrderNotifier::AlphaPager1Click() {
    guarded([this] { ShowAlphaPage(window_, context_); });
}

void WorkOrderNotifier::Beeper1Click() {
    guarded([this] { ShowBeeperPage(window_, context_); });
}

void WorkOrderNotifier::NetworkMessage1Click() {
    guarded([this] { ShowNetSend(window_, context_); });
}

}  // namespace helpdesk
