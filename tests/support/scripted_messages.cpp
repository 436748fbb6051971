#include "tests/support/scripted_messages.h"

#include <gtest/gtest.h>

namespace {
ui::MsgButton safeAnswer(ui::MsgButtons buttons) {
    if (buttons & ui::mbCancel) return ui::mbCancel;
    if (buttons & ui::mbNo) return ui::mbNo;
    return ui::mbOK;
}
}  // namespace

ui::MsgButton failOnUnexpectedMessage(const ui::MessageRequest& request) {
    ADD_FAILURE() << "unexpected message box: [" << request.caption.toStdString() << "] "
                  << request.text.toStdString();
    return safeAnswer(request.buttons);
}

ScriptedMessages::ScriptedMessages() {
    previous_ = ui::setMessageResponder([this](const ui::MessageRequest& r) { return answer(r); });
}

ScriptedMessages::~ScriptedMessages() {
    ui::setMessageResponder(previous_);
    for (const auto& e : expected_) {
        ADD_FAILURE() << "expected message never shown: " << e.textPart.toStdString();
    }
}

ScriptedMessages& ScriptedMessages::expect(const QString& textPart, ui::MsgButton answer) {
    expected_.push_back({textPart, answer});
    return *this;
}

ui::MsgButton ScriptedMessages::answer(const ui::MessageRequest& request) {
    seen_.push_back(request);
    if (expected_.empty() || !request.text.contains(expected_.front().textPart)) {
        ADD_FAILURE() << "unexpected message box: [" << request.caption.toStdString() << "] "
                      << request.text.toStdString()
                      << (expected_.empty() ? std::string()
                                            : " (expected one containing: " +
                                                  expected_.front().textPart.toStdString() + ")");
        return safeAnswer(request.buttons);
    }
    const ui::MsgButton reply = expected_.front().answer;
    expected_.pop_front();
    return reply;
}
