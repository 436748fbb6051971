#include "platform/pager/power_page.h"

#include <algorithm>
#include <charconv>
#include <thread>
#include <vector>

#include "platform/pager/modem_link.h"
#include "platform/pager/tap_block.h"
#include "platform/serial/dial_string.h"
#include "platform/serial/serial_port.h"

namespace pager {

namespace {

using std::chrono::milliseconds;

constexpr int kTries = 3;  // carriage returns before "ID=", log-ons, sends of one block
constexpr int kDefaultBaud = 1200;

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return std::string(s);
}

// A whole number from a settings text; `fallback` when the text holds none.
int numberFrom(std::string_view text, int fallback) {
    const std::string t = trimmed(text);
    int value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc{} || end != t.data() + t.size() || value < 0)
        return fallback;
    return value;
}

// The line speed to set: the smallest standard rate at or above the one asked for (the modem
// speeds of the settings include 14400 and 28800, which a serial port does not offer).
int lineSpeed(int asked) {
    static constexpr int rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    if (asked <= 0)
        return kDefaultBaud;
    for (int rate : rates) {
        if (rate >= asked)
            return rate;
    }
    return 115200;
}

bool hasDigit(std::string_view text) {
    return text.find_first_of("0123456789") != std::string_view::npos;
}

// Printable text from what a paging service said, on one line.
std::string serviceText(std::string_view said) {
    std::string text;
    for (char c : said) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return trimmed(text);
}

class Call {
public:
    Call(serial::SerialPort& port, const PagerTimings& timings)
        : port_(port), timings_(timings), link_(port, timings.write) {}

    // Resets the modem with the init string; false with the reason in `why`.
    bool initialise(std::string_view initString, std::string& why) {
        std::string command = commandLine(initString);
        if (command.empty())
            command = "ATZ";
        if (!link_.send(command + "\r")) {
            why = "Modem on " + port_.devicePath() + " does not accept commands";
            return false;
        }
        switch (link_.waitFor({"OK", "ERROR"}, timings_.command)) {
            case 0:
                return true;
            case 1:
                why = "Modem refused the initialisation string";
                return false;
            default:
                why = "No answer from the modem";
                return false;
        }
    }

    // Sends a dial command and waits for its outcome; `expect` is the answer that means success.
    int dial(const std::string& command, std::string_view expect, std::string& why) {
        if (!link_.send(command + "\r")) {
            why = "Modem does not accept commands";
            return ppModemError;
        }
        const int got =
            link_.waitFor({expect, "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO CARRIER", "NO ANSWER", "ERROR"},
                          timings_.connect);
        switch (got) {
            case 0:
                return ppOK;
            case 1:
                why = "Line busy";
                return ppDialError;
            case 2:
            case 3:
                why = "No dial tone";
                return ppDialError;
            case 4:
            case 5:
                why = "No answer at the number dialled";
                return ppDialError;
            case 6:
                why = "Modem refused the dial string";
                return ppDialError;
            default:
                why = "No answer from the modem while dialling";
                return ppDialError;
        }
    }

    // Ends the call: back to command mode (when still connected) and on hook. A service that
    // hangs up after the log-off leaves the modem in command mode already ("NO CARRIER"); the
    // escape sequence is needed only while the line is still up after a quiet guard time.
    void hangUp(bool connected) {
        if (connected && link_.waitFor({"NO CARRIER"}, timings_.guard) != 0) {
            link_.send("+++");
            std::this_thread::sleep_for(timings_.guard);
            link_.waitFor({"OK"}, timings_.command);
        }
        link_.discardInput();
        if (link_.send("ATH0\r"))
            link_.waitFor({"OK"}, timings_.command);
    }

    ModemLink& link() { return link_; }
    const PagerTimings& timings() const { return timings_; }

private:
    serial::SerialPort& port_;
    const PagerTimings& timings_;
    ModemLink link_;
};

// The paging-protocol part of an alpha page, once the call is connected.
int talkToService(Call& call, const std::string& pagerId, const std::vector<std::string>& pieces,
                  std::string& report) {
    ModemLink& link = call.link();
    const PagerTimings& t = call.timings();
    const std::string escEot{tap::ESC, tap::EOT};

    bool prompted = false;
    for (int i = 0; i < kTries && !prompted; ++i) {
        if (!link.send("\r")) {
            report = "Line to the paging service failed";
            return ppServiceError;
        }
        prompted = link.waitFor({"ID="}, t.idPrompt) == 0;
    }
    if (!prompted) {
        report = "Paging service did not answer";
        return ppServiceError;
    }

    const std::string logOn = std::string(1, tap::ESC) + "PG1\r";
    bool loggedOn = false;
    for (int i = 0; i < kTries && !loggedOn; ++i) {
        if (!link.send(logOn))
            break;
        const int got = link.waitFor({std::string_view(&tap::ACK, 1), std::string_view(&tap::NAK, 1), escEot},
                                     t.response);
        if (got == 0)
            loggedOn = true;
        else if (got != 1)
            break;
    }
    if (!loggedOn) {
        report = "Paging service refused the log-on";
        return ppServiceError;
    }
    const std::string goAhead = std::string(1, tap::ESC) + "[p";
    if (link.waitFor({goAhead, escEot}, t.response) != 0) {
        report = "Paging service is not ready for messages";
        return ppServiceError;
    }

    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const std::string block = tap::block({pagerId, pieces[p]});
        bool accepted = false;
        for (int i = 0; i < kTries && !accepted; ++i) {
            if (!link.send(block)) {
                report = "Line to the paging service failed";
                return ppServiceError;
            }
            const int got = link.waitFor({std::string_view(&tap::ACK, 1), std::string_view(&tap::NAK, 1),
                                          std::string_view(&tap::RS, 1), escEot},
                                         t.response);
            const std::string said = serviceText(link.before());
            if (got == 0) {
                accepted = true;
            } else if (got == 2) {
                report = "Message refused by the paging service" + (said.empty() ? "" : ": " + said);
                return ppRefused;
            } else if (got == 3) {
                report = "Paging service ended the call" + (said.empty() ? "" : ": " + said);
                return ppServiceError;
            } else if (got < 0) {
                report = "No answer from the paging service";
                return ppServiceError;
            }
        }
        if (!accepted) {
            report = "Message not received correctly by the paging service";
            return ppServiceError;
        }
    }

    // Log off; the service's good-bye is awaited but not required.
    const std::string logOff{tap::EOT, tap::CR};
    if (link.send(logOff))
        link.waitFor({escEot}, t.response);
    report = pieces.size() == 1
                 ? "Message sent to pager " + pagerId
                 : "Message sent to pager " + pagerId + " in " + std::to_string(pieces.size()) + " parts";
    return ppOK;
}

int alphaPage(serial::SerialPort& port, int baud, const PagerTimings& timings, std::string_view initString,
              std::string_view dialString, std::string_view accessNumber, std::string_view pagerIdText,
              std::string_view maxBlock, std::string_view message, std::string& report) {
    const std::string number = serial::dialCharacters(accessNumber);
    if (!hasDigit(number)) {
        report = "No access number for the paging service";
        return ppBadArguments;
    }
    const std::string pagerId = tap::escapeField(trimmed(pagerIdText));
    if (pagerId.empty()) {
        report = "No pager ID";
        return ppBadArguments;
    }
    const std::size_t room = tap::messageRoom(pagerId.size());
    if (room < 2) {
        report = "Pager ID too long";
        return ppBadArguments;
    }
    std::size_t perBlock = static_cast<std::size_t>(numberFrom(maxBlock, static_cast<int>(room)));
    if (perBlock == 0 || perBlock > room)
        perBlock = room;
    const std::vector<std::string> pieces = tap::splitMessage(tap::escapeField(message), perBlock);

    // The paging protocol runs at 7 data bits with even parity; a line that offers no parity
    // (a pseudo-terminal, some USB adapters) carries the same 7-bit characters at 8 bits.
    if (!port.setLine(baud, 7, serial::Parity::Even, 1) && !port.setSpeed(baud)) {
        report = "Unable to set the speed of the port";
        return ppPortError;
    }
    Call call(port, timings);
    if (!call.initialise(initString, report))
        return ppModemError;
    std::string prefix = commandLine(dialString);
    if (prefix.empty())
        prefix = "ATDT";
    if (const int dialled = call.dial(prefix + number, "CONNECT", report); dialled != ppOK) {
        call.hangUp(false);
        return dialled;
    }
    const int outcome = talkToService(call, pagerId, pieces, report);
    call.hangUp(true);
    return outcome;
}

int beeperPage(serial::SerialPort& port, int baud, const PagerTimings& timings, std::string_view initString,
               std::string_view dialString, std::string_view terminator, std::string_view beeperNumber,
               std::string_view delay, std::string_view display, std::string& report) {
    const std::string number = serial::dialCharacters(beeperNumber);
    if (!hasDigit(number)) {
        report = "No beeper number to dial";
        return ppBadArguments;
    }
    const std::string digits = serial::dialCharacters(trimmed(display)) + serial::dialCharacters(terminator);
    if (!port.setSpeed(baud)) {
        report = "Unable to set the speed of the port";
        return ppPortError;
    }
    Call call(port, timings);
    if (!call.initialise(initString, report))
        return ppModemError;
    std::string prefix = commandLine(dialString);
    if (prefix.empty())
        prefix = "ATDT";
    // The ';' keeps the modem in command mode once the number is dialled, so the display digits
    // can follow as a second dial command after the delay.
    if (const int dialled = call.dial(prefix + number + ";", "OK", report); dialled != ppOK) {
        call.hangUp(false);
        return dialled;
    }
    const int seconds = std::min(numberFrom(delay, 0), 99);
    std::this_thread::sleep_for(timings.delayUnit * seconds);
    if (!digits.empty()) {
        if (const int sent = call.dial("ATDT" + digits + ";", "OK", report); sent != ppOK) {
            call.hangUp(false);
            return sent;
        }
    }
    call.hangUp(false);
    report = "Beeper message sent to " + number;
    return ppOK;
}

}  // namespace

int PowerPage(std::string_view port, std::string_view speed, std::string_view initString,
              std::string_view dialString, std::string_view arg5, std::string_view arg6,
              std::string_view arg7, std::string_view message, std::string_view /*reserved*/,
              std::string& result, const PagerTimings& timings) {
    std::string report;
    int outcome = ppOK;
    const std::string speedText = trimmed(speed);
    const bool beeper = !speedText.empty() && (speedText.front() == 'B' || speedText.front() == 'b');
    const int baud = lineSpeed(numberFrom(beeper ? std::string_view(speedText).substr(1) : speedText, 0));

    serial::SerialPort line;
    const std::string portName = trimmed(port);
    if (portName.empty()) {
        report = "No port for the modem";
        outcome = ppBadArguments;
    } else if (!line.open(portName, serial::Access::ReadWrite)) {
        report = "Unable to open " + portName;
        outcome = ppPortError;
    } else if (beeper) {
        outcome = beeperPage(line, baud, timings, initString, dialString, arg5, arg6, arg7, message, report);
    } else {
        outcome = alphaPage(line, baud, timings, initString, dialString, arg5, arg6, arg7, message, report);
    }
    line.close(timings.write);
    if (report.size() > kResultLength)
        report.resize(kResultLength);
    result = report;
    return outcome;
}

}  // namespace pager
