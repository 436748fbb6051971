#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "platform/ui/answer_first.h"
#include "platform/ui/messages_asked.h"

namespace ui {
namespace {

unsigned& askedCount() {
    static unsigned count = 0;
    return count;
}

MessageResponder& responder() {
    static MessageResponder installed;
    return installed;
}

struct ButtonMap {
    MsgButton ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonMap kButtons[] = {
    {mbOK, QMessageBox::Ok},       {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},       {mbRetry, QMessageBox::Retry},   {mbIgnore, QMessageBox::Ignore},
    {mbAbort, QMessageBox::Abort},
};

MsgButton escapeAnswer(MsgButtons buttons) {
    if (buttons & mbCancel) return mbCancel;
    if (buttons & mbNo) return mbNo;
    if (buttons & mbIgnore) return mbIgnore;
    return mbOK;
}

QMessageBox::Icon iconFor(MsgType type) {
    switch (type) {
        case MsgType::Information: return QMessageBox::Information;
        case MsgType::Warning: return QMessageBox::Warning;
        case MsgType::Error: return QMessageBox::Critical;
        case MsgType::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString defaultCaption() {
    QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Velkor for Windows") : name;
}

MsgButton messageBox(const MessageRequest& request, QWidget* parent) {
    ++askedCount();
    MessageRequest shown = request;
    if (shown.caption.isEmpty()) shown.caption = defaultCaption();
    if (shown.buttons == mbNone) shown.buttons = mbOK;
    const MessageScope open(parent);
    if (responder()) return responder()(shown);

    QMessageBox box(iconFor(shown.type), shown.caption, shown.text, QMessageBox::NoButton, parent);
    for (const auto& b : kButtons) {
        if (shown.buttons & b.ours) box.addButton(b.qt);
    }
    for (const auto& b : kButtons) {
        if (shown.defaultButton == b.ours) box.setDefaultButton(b.qt);
    }
    box.setEscapeButton(box.button(QMessageBox::StandardButton(
        [&] {
            for (const auto& b : kButtons)
                if (b.ours == escapeAnswer(shown.buttons)) return b.qt;
            return QMessageBox::Ok;
        }())));
    const int result = box.exec();
    for (const auto& b : kButtons) {
        if (result == b.qt) return b.ours;
    }
    return escapeAnswer(shown.buttons);
}

void showInformation(const QString& text, const QString& caption, QWidget* parent) {
    messageBox({MsgType::Information, text, caption, mbOK, mbOK}, parent);
}

void showWarning(const QString& text, const QString& caption, QWidget* parent) {
    messageBox({MsgType::Warning, text, caption, mbOK, mbOK}, parent);
}

void showError(const QString& text, const QString& caption, QWidget* parent) {
    messageBox({MsgType::Error, text, caption, mbOK, mbOK}, parent);
}

MsgButton askConfirmation(const QString& text, MsgButtons buttons, const QString& caption, QWidget* parent,
                          MsgButton defaultButton) {
    return messageBox({MsgType::Confirmation, text, caption, buttons, defaultButton}, parent);
}

unsigned messagesAsked() {
    return askedCount();
}

MessageResponder setMessageResponder(MessageResponder next) {
    return std::exchange(responder(), std::move(next));
}

}  // namespace ui
