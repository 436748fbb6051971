#pragma once
// Every message box of the program goes through these functions, so that the texts stay in one
// place and tests can read each message and answer it.

#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class MsgType { Information, Warning, Error, Confirmation };

// Buttons combine as flags; the answer is one of them.
enum MsgButton : unsigned {
    mbNone = 0,
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
    mbRetry = 1u << 4,
    mbIgnore = 1u << 5,
    mbAbort = 1u << 6,
};
using MsgButtons = unsigned;

struct MessageRequest {
    MsgType type = MsgType::Information;
    QString text;
    QString caption;
    MsgButtons buttons = mbOK;
    MsgButton defaultButton = mbNone;
};

// The caption used when a call gives none.
QString defaultCaption();

// Shows the box (or hands it to the installed responder) and returns the button chosen.
// Closing the box without a button answers Cancel when offered, else No, else OK.
MsgButton messageBox(const MessageRequest& request, QWidget* parent = nullptr);

void showInformation(const QString& text, const QString& caption = {}, QWidget* parent = nullptr);
void showWarning(const QString& text, const QString& caption = {}, QWidget* parent = nullptr);
void showError(const QString& text, const QString& caption = {}, QWidget* parent = nullptr);
MsgButton askConfirmation(const QString& text, MsgButtons buttons = mbYes | mbNo, const QString& caption = {},
                          QWidget* parent = nullptr, MsgButton defaultButton = mbNone);

// Tests install a responder in place of the real boxes; it returns the previous one (empty: real boxes).
using MessageResponder = std::function<MsgButton(const MessageRequest&)>;
MessageResponder setMessageResponder(MessageResponder responder);

}  // namespace ui
