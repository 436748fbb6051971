#pragma once
// The alpha pager and beeper dialogs of the work-order window. Each shows the staff member to page
// (moving the staff table as the box moves), the number to page and the text to send; OK sends
// through the pager, shows the pager's result text and closes.

#include <QDialog>

#include "helpdesk/notify_context.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace helpdesk {

// What the two dialogs share: the controls and the staff box.
class PagerDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox* cboStaf;
    QLineEdit* ePager;
    QLineEdit* eMsg;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* lblPager;
    QLabel* lblMsg;

protected:
    PagerDialog(QWidget* owner, NotifyContext context, const QString& caption, const QString& pagerLabel,
                const QString& messageLabel);

    // Reads the notification defaults and fills the staff box; then loads the current member.
    void start();
    // The settings of the staff record the table stands on (step of every staff change).
    virtual void LoadSettings() = 0;
    virtual void btnOKClick() = 0;
    // Sends and shows the result text; closes with OK.
    void page(const QStringList& arguments);

    NotifyContext context_;
    NotifyConfig config_;

private:
    void cboStafChange(int index);
};

class TfrmAlphaPage : public PagerDialog {
    Q_OBJECT
public:
    TfrmAlphaPage(QWidget* owner, NotifyContext context);

    const AlphaPageSettings& settings() const { return settings_; }

protected:
    void LoadSettings() override;
    void btnOKClick() override;

private:
    AlphaPageSettings settings_;
};

class TfrmBeeperPage : public PagerDialog {
    Q_OBJECT
public:
    TfrmBeeperPage(QWidget* owner, NotifyContext context);

    const BeeperSettings& settings() const { return settings_; }

protected:
    void LoadSettings() override;
    void btnOKClick() override;

private:
    BeeperSettings settings_;
};

// Create the dialog, show it modally, free it.
void ShowAlphaPage(QWidget* owner, const NotifyContext& context);
void ShowBeeperPage(QWidget* owner, const NotifyContext& context);

}  // namespace helpdesk
