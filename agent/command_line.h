#pragma once
// The agent's command line (switches found as substrings of the upper-cased text) and the workstation
// number of the environment variable VKA.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// The value of the first environment entry that begins exactly with "VKA="; nullopt when there is
// none. An empty value counts as no number; any other is a workstation number or refused, as on the
// command line.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment);

// The numbers the merge can give a result to: 999999 holds the equipment of no workstation.
inline constexpr std::uint64_t kLastWorkstationNumber = 999998;

// A workstation number as it names the result files: digits only, leading zeros dropped, 1 to
// kLastWorkstationNumber. nullopt for anything else ("12A", "0", "999999", "..").
std::optional<std::string> workstationNumberText(std::string_view text);

struct CommandLine {
    bool blank = true;
    bool raw = false;
    bool quiet = false;
    bool hasServerDrives = false;
    std::string serverDrives;
    bool hasNumber = false;
    std::string workstation;  // the number's digits without leading zeros; the text refused on an error
};

enum class CommandLineError { None, ServerDrives, WorkstationNumber, NumberNotTaken };

// Reads the line and the environment's number as the start-up does. On an error the message's switch
// is named by the result and the other members are not to be used, except that NumberNotTaken (a
// number the merge could never take) leaves the text given in `workstation`.
CommandLineError parseCommandLine(std::string_view line, const std::vector<std::string>& environment,
                                  CommandLine& out);

}  // namespace agent
