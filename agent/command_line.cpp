#include "agent/command_line.h"

#include <cctype>
#include <limits>
#include <string>

namespace agent {

namespace {

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The characters after `at` up to the next blank or the end; empty when none follows or a blank does.
std::string wordAt(const std::string& line, std::size_t at) {
    const std::size_t end = line.find(' ', at);
    return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The digits the first VKA= entry begins with, however many.
std::string environmentDigits(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (entry.compare(0, 4, "VKA=") == 0) {
            const std::size_t end = entry.find_first_not_of("0123456789", 4);
            return entry.substr(4, end == std::string::npos ? std::string::npos : end - 4);
        }
    }
    return {};
}

}  // namespace

std::optional<std::uint64_t> environmentNumber(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (entry.compare(0, 4, "VKA=") != 0) {
            continue;
        }
        std::uint64_t number = 0;
        for (std::size_t i = 4; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
            const auto digit = static_cast<std::uint64_t>(entry[i] - '0');
            if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return std::nullopt;
            }
            number = number * 10 + digit;
        }
        return number;
    }
    return 0;
}

std::optional<std::string> workstationNumberText(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return std::nullopt;  // zero
    }
    const std::string_view digits = text.substr(first);
    if (digits.size() > std::to_string(kLastWorkstationNumber).size() ||
        std::stoull(std::string(digits)) > kLastWorkstationNumber) {
        return std::nullopt;
    }
    return std::string(digits);
}

CommandLineError parseCommandLine(std::string_view text, const std::vector<std::string>& environment,
                                  CommandLine& out) {
    out = CommandLine{};
    // Digits too many to be a number still give a number: one that the check below refuses.
    const auto envNumber = environmentNumber(environment);
    const bool envGivesNumber = !envNumber || *envNumber >= 1;
    const std::string envText = envNumber ? std::to_string(*envNumber) : std::string();
    const std::string line = upperCased(text);
    out.quiet = line.find("QUIET") != std::string::npos;
    out.blank = isBlank(line);
    if (out.blank) {
        if (envGivesNumber) {
            out.hasNumber = true;
            out.workstation = envText;
        }
    } else {
        if (line.find("RAW") != std::string::npos) {
            out.raw = true;
            return CommandLineError::None;
        }
        const std::size_t server = line.find("SERVER=");
        if (server != std::string::npos) {
            out.serverDrives = wordAt(line, server + 7);
            if (out.serverDrives.empty()) {
                return CommandLineError::ServerDrives;
            }
            out.hasServerDrives = true;
        }
        const std::size_t vka = line.find("VKA=");
        if (envGivesNumber) {
            out.hasNumber = true;
            out.workstation = envText;
        } else if (vka != std::string::npos) {
            out.hasNumber = true;
            out.workstation = wordAt(line, vka + 4);
        }
    }
    if (out.hasNumber) {
        // Anything else would leave results in data/ that no merge ever takes.
        const auto number = workstationNumberText(out.workstation);
        if (!number) {
            if (!envGivesNumber && out.workstation.empty()) {
                return CommandLineError::WorkstationNumber;
            }
            if (!envNumber) {
                out.workstation = environmentDigits(environment);
            }
            return CommandLineError::NumberNotTaken;
        }
        out.workstation = *number;
    }
    return CommandLineError::None;
}

}  // namespace agent
