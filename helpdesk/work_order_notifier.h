#pragma once
// The Notify menu of the work-order window and what its commands do: mail the work order to the
// requestor or the assignee, page or beep a staff member, or send a network message. The window
// owns one notifier and puts its menu into its menu bar.

#include <QObject>

#include "helpdesk/notify_context.h"
#include "platform/mail/mx_components.h"

class QAction;
class QMenu;
class QWidget;

namespace helpdesk {

class WorkOrderNotifier : public QObject {
    Q_OBJECT
public:
    // `window` is the work-order window: the owner of the dialogs and of the menu.
    WorkOrderNotifier(QWidget* window, NotifyContext context);

    QMenu* Notify1;
    QMenu* EMail1;
    QAction* EmailUser;
    QAction* Responsible1;
    QAction* Beeper1;
    QAction* AlphaPager1;
    QAction* NetworkMessage1;

    mail::TMXSession MXSession1;
    mail::TMXMessage MXMessage2{MXSession1};
    mail::TMXRecipient MXRecipient1;

    // True when the mail session is active; else says "No Active Session available".
    bool CheckMailSession();
    void EmailUserClick();
    void Responsible1Click();
    void AlphaPager1Click();
    void Beeper1Click();
    void NetworkMessage1Click();

    // The e-mail address of the person of that name in the table (empty when there is none).
    static QString emailAddressOf(data::TTable* table, const QString& name);

private:
    void mailWorkOrder(const QString& address);
    // Runs a command; an error it raises (a damaged settings table) is shown, not passed on.
    template <class Command>
    void guarded(Command command);

    QWidget* window_;
    NotifyContext context_;
};

}  // namespace helpdesk
