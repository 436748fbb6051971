#pragma once
// How many messages the program asked (through the message-box family, answered by a person or by a
// test's responder) since it started. A caller tells by it whether some step of its own brought a
// message up.

namespace ui {

unsigned messagesAsked();

}  // namespace ui
