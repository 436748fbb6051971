#pragma once
// The Login Screen: a login ID and a password, checked against the staff table as they are typed.

#include <QDialog>

class QLineEdit;
class QLabel;

namespace data {
class TTable;
}

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // `staff` is the open staff table on its LOGIN tag; `setupCode` the set-up login code (empty: none),
    // accepted only when `newLogin` (CONFIG.DBF NEWLOGIN) is set.
    TfrmLogin(QWidget* owner, data::TTable* staff, const QString& setupCode, bool newLogin);

    // Set when the dialog closed with OK through the set-up code.
    bool setupLogin() const { return setupLogin_; }

    QLineEdit* eLogin;
    QLineEdit* ePwd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    // What Enter does in either field; true when the key was taken.
    bool enterPressed(bool fromLoginField);
    void eLoginExit();

    data::TTable* dsStaf_;
    QString setupCode_;
    bool newLogin_;
    bool setupLogin_ = false;
};
