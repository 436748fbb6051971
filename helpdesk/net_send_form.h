#pragma once
// The network-message window: a staff member's or a requestor's login, chosen by name, and the
// text to send. At most one exists; the Notify menu brings it forward.

#include <QPointer>
#include <QWidget>

#include "helpdesk/notify_context.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace helpdesk {

class TfrmNetSend : public QWidget {
    Q_OBJECT
public:
    TfrmNetSend(QWidget* owner, NotifyContext context);
    ~TfrmNetSend() override;

    QRadioButton* rbStaff;
    QRadioButton* rbUser;
    QComboBox* cboName;
    QLineEdit* EditLogin;
    QLineEdit* EditMessage;
    QPushButton* cmdSend;
    QPushButton* cmdCancel;

    // Each activation offers the work order as it stands now, addressed to its assignee.
    void FormActivate();
    void rbStaffClick();
    void rbUserClick();
    // The login of the person named in the box; cleared when the name is not found.
    void cboNameExit();
    void cmdSendClick();
    void closeWindow();

    bool listsWorkstations() const { return listing_ == Listing::Workstations; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Listing { None, Staff, Workstations };
    data::TTable* currentTable() const;
    void list(Listing listing);
    void takeLoginOf(const QString& name);

    NotifyContext context_;
    Listing listing_ = Listing::None;
};

// The one network-message window, while it exists.
extern QPointer<TfrmNetSend> frmNetSend;

// Brings the window forward when it exists; else creates it for `owner` (as a child window of the
// owner's multiple-document area when it has one).
void ShowNetSend(QWidget* owner, const NotifyContext& context);

}  // namespace helpdesk
