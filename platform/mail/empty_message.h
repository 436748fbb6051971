#pragma once
// What the E-Mail buttons beside an address do: sign on to the chosen mail system and send an empty
// message to that one address, leaving the writing to the mail program.

#include <string>

#include "platform/mail/mx_components.h"

namespace mail {

enum class EmptyMessageResult { Sent, NoSession, Failed };

EmptyMessageResult sendEmptyMessage(TMailType type, const std::string& address);

}  // namespace mail
