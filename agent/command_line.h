#pragma once
// The agent's command line (switches found as substrings of the upper-cased text) and the workstation
// number of the environment variable VKA.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace agent {

// The number of the first environment entry that begins exactly with "VKA=": its value's leading
// decimal digits, 0 when there are none or no such entry. nullopt when the digits overflow.
std::optional<std::uint64_t> environmentNumber(const std::vector<std::string>& environment);

// A workstation number text becomes part of result file names: 1 to 10 letters and digits.
bool isValidWorkstationText(std::string_view text);

struct CommandLine {
    bool blank = true;
    bool raw = false;
    bool quiet = false;
    bool hasServerDrives = false;
    std::string serverDrives;
    bool hasNumber = false;
    std::string workstation;  // upper case
};

enum class CommandLineError { None, ServerDrives, WorkstationNumber };

// Reads the line and the environment's number as the start-up does. On an error the message's switch
// is named by the result and the other members are not to be used.
CommandLineError parseCommandLine(std::string_view line, const std::vector<std::string>& environment,
                                  CommandLine& out);

}  // namespace agent
