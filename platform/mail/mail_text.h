#pragma once
// The text of an outgoing message: addresses checked, header texts kept on one line and encoded
// for 7-bit transport, the body encoded so that no line of it can be read as the end of the
// message or as a header.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Each run of line breaks (CR, LF) becomes one blank, so a text given for a header stays one line.
std::string withoutLineBreaks(std::string_view text);

// A mailbox address: local part and domain ("name@host.example"), nothing around it. A bare
// local name (a mailbox of this machine's mail system) passes only when `allowLocal` is set.
// Blanks, quotes, angle brackets, commas and control characters never pass, and neither does an
// address beginning with '-' (which a mail program would take for an option).
bool isValidAddress(std::string_view address, bool allowLocal = false);

// A header text (UTF-8) as it goes into the header: unchanged when it is printable ASCII, else as
// RFC 2047 encoded words of at most 75 characters, folded onto continuation lines.
std::string encodeHeaderText(std::string_view utf8Text);

// The body (UTF-8) in quoted-printable form with CR LF line ends; a line starting with '.' has
// the dot encoded, so no line of the body is a lone dot.
std::string quotedPrintable(std::string_view utf8Text);

struct MessageText {
    std::string from;  // may be empty: the mail system fills it in
    std::vector<std::string> to;
    std::string subject;
    std::string body;
};

// The whole message, headers and body, with CR LF line ends. `when` gives the Date header.
std::string composeMessage(const MessageText& message, std::time_t when);

}  // namespace mail
