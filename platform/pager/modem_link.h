#pragma once
// The conversation with a modem and, once connected, with whatever answers the call: commands and
// data go out, and the program waits for one of a few expected answers within a time limit.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial_port.h"

namespace pager {

class ModemLink {
public:
    ModemLink(serial::SerialPort& port, std::chrono::milliseconds writeTimeout)
        : port_(port), writeTimeout_(writeTimeout) {}

    // Sends the bytes; false when the line did not take them all in time.
    bool send(std::string_view bytes);

    // Waits until one of `tokens` arrives. Returns its index (the earliest in the input when
    // several have come), or -1 on a time-out or a broken line. The input up to and including the
    // token is consumed; the text before the token is kept in before().
    int waitFor(const std::vector<std::string_view>& tokens, std::chrono::milliseconds timeout);

    // The text that came before the last token found.
    const std::string& before() const { return before_; }

    void discardInput() { pending_.clear(); }

private:
    serial::SerialPort& port_;
    std::chrono::milliseconds writeTimeout_;
    std::string pending_;
    std::string before_;
};

// A modem command typed into the settings, made safe to send as one command line: control
// characters (line breaks above all) and characters outside 7-bit ASCII are dropped, so the text cannot end
// the line early and run the rest as another command.
std::string commandLine(std::string_view configured);

}  // namespace pager
