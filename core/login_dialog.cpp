#include "core/login_dialog.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "core/staff_password.h"
#include "platform/data/table.h"
#include "platform/ui/message_box.h"

namespace {

// Both fields show what is typed in capitals, as the staff table's keys are.
void upperCaseAsTyped(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

TfrmLogin::TfrmLogin(QWidget* owner, data::TTable* staff, const QString& setupCode, bool newLogin)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dsStaf_(staff),
      setupCode_(setupCode), newLogin_(newLogin) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login Screen"));
    eLogin = new QLineEdit(this);
    eLogin->setObjectName(QStringLiteral("eLogin"));
    eLogin->setMaxLength(15);
    ePwd = new QLineEdit(this);
    ePwd->setObjectName(QStringLiteral("ePwd"));
    ePwd->setEchoMode(QLineEdit::Password);
    upperCaseAsTyped(eLogin);
    upperCaseAsTyped(ePwd);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Login ID"), eLogin);
    layout->addRow(QStringLiteral("Password"), ePwd);

    // The dialog sees every key before its fields.
    eLogin->installEventFilter(this);
    ePwd->installEventFilter(this);
    eLogin->setFocus();
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (enterPressed(watched == eLogin)) return true;
        } else if (key->key() == Qt::Key_Escape) {
            reject();
            return true;
        } else if (watched == eLogin && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            if (eLogin->text().trimmed().isEmpty()) return true;  // no way past an empty login ID
        }
    } else if (event->type() == QEvent::FocusOut && watched == eLogin) {
        QTimer::singleShot(0, this, &TfrmLogin::eLoginExit);
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::eLoginExit() {
    if (isVisible() && eLogin->text().trimmed().isEmpty() && !eLogin->hasFocus()) eLogin->setFocus();
}

bool TfrmLogin::enterPressed(bool fromLoginField) {
    const QString login = eLogin->text().trimmed();
    if (login.isEmpty()) return false;

    if (newLogin_ && !setupCode_.isEmpty() && eLogin->text() == setupCode_.toUpper()) {
        setupLogin_ = true;
        accept();
        return true;
    }
    // The tag's key is the upper-cased login; the search is for the whole value, so "AD" never finds
    // "ADMIN".
    if (!dsStaf_->findKey({login})) {
        ui::showWarning(QStringLiteral("This Login ID is not defined in Velkor!"), {}, this);
        eLogin->setFocus();
        return true;
    }
    if (core::verifyStaffPassword(*dsStaf_->engine(), ePwd->text())) {
        accept();
        return true;
    }
    if (fromLoginField) {
        ePwd->setFocus();
        return true;
    }
    ui::showWarning(QStringLiteral("This is an incorrect password for this Login ID."), {}, this);
    ePwd->setFocus();
    return true;
}

void TfrmLogin::reject() {
    setupLogin_ = false;
    QDialog::reject();
}
