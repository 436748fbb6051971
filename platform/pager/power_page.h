#pragma once
// Sends a message to an alphanumeric pager or a beeper through a modem. The call blocks until
// the message has gone or failed; the outcome is told in the result text, which the caller shows
// as it stands.
//
// Alpha pager: the modem dials the paging service's access number and the message is handed over
// in the alphanumeric paging protocol (log-on, one block per piece of the message, each
// acknowledged, log-off). Beeper (the speed marked with a leading "B"): the modem dials the
// beeper number, waits the delay, and sends the display digits and the terminating character as
// tones.
//
// Argument order, alpha pager:
//   port, speed, init string, dial string, access number, pager ID, maximum block, message,
//   (unused), result
// beeper:
//   port, "B" + speed, init string, dial string, terminating character, beeper number, delay,
//   display number, (unused), result
// Port is a program port name ("COM1" ...). Blank init and dial strings take "ATZ" and "ATDT".
// Numbers reach the modem as dial characters only.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace pager {

// How long each step may take. The defaults suit a real modem and paging service.
struct PagerTimings {
    std::chrono::milliseconds command{5000};    // a modem command's OK
    std::chrono::milliseconds connect{60000};   // the call to be answered
    std::chrono::milliseconds idPrompt{2000};   // between the carriage returns that ask for "ID="
    std::chrono::milliseconds response{10000};  // the service's answer to a log-on or block
    std::chrono::milliseconds guard{1100};      // silence around the modem's escape sequence
    std::chrono::milliseconds delayUnit{1000};  // one unit of the beeper delay (a second)
    std::chrono::milliseconds write{5000};      // the line to take what is sent
};

// The longest result text.
inline constexpr std::size_t kResultLength = 100;

enum PageOutcome : int {
    ppOK = 0,
    ppBadArguments,
    ppPortError,
    ppModemError,
    ppDialError,
    ppServiceError,
    ppRefused,
};

// Returns the outcome; `result` receives a text of at most kResultLength characters.
int PowerPage(std::string_view port, std::string_view speed, std::string_view initString,
              std::string_view dialString, std::string_view arg5, std::string_view arg6,
              std::string_view arg7, std::string_view message, std::string_view reserved, std::string& result,
              const PagerTimings& timings = {});

}  // namespace pager
