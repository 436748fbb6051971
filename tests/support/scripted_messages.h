#pragma once
// Answers the program's message boxes in a test. Each expected message names a piece of its text
// and the button to answer with; messages must arrive in the order given. A message that was not
// expected, or an expectation left over at the end, fails the test.

#include <QString>
#include <deque>
#include <vector>

#include "platform/ui/message_box.h"

class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    // Expects a message whose text contains `textPart`, answered with `answer`.
    ScriptedMessages& expect(const QString& textPart, ui::MsgButton answer = ui::mbOK);

    // Every message seen so far, expected or not.
    const std::vector<ui::MessageRequest>& seen() const { return seen_; }
    bool allAnswered() const { return expected_.empty(); }

private:
    struct Expected {
        QString textPart;
        ui::MsgButton answer;
    };
    ui::MsgButton answer(const ui::MessageRequest& request);

    std::deque<Expected> expected_;
    std::vector<ui::MessageRequest> seen_;
    ui::MessageResponder previous_;
};

// The responder GUI tests run with when no ScriptedMessages is active: every message fails the test.
ui::MsgButton failOnUnexpectedMessage(const ui::MessageRequest& request);
