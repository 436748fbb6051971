#include "agent/command_line.h"

#include <cctype>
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

}  // namespace

std::optional<std::string> environmentValue(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (entry.compare(0, 4, "VKA=") == 0) {
            return entry.substr(4);
        }
    }
    return std::nullopt;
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
    // The environment's number is held to the rule of the line's: a value read by its leading digits
    // would audit "1e3" as workstation 1 and "-1" as none at all.
    const std::optional<std::string> envValue = environmentValue(environment);
    const bool envGivesNumber = envValue && !envValue->empty();
    const std::string line = upperCased(text);
    out.quiet = line.find("QUIET") != std::string::npos;
    out.blank = isBlank(line);
    if (out.blank) {
        if (envGivesNumber) {
            out.hasNumber = true;
            out.workstation = *envValue;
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
            out.workstation = *envValue;
        } else if (vka != std::string::npos) {
            out.hasNumber = true;
            out.workstation = wordAt(line, vka + 4);
            if (out.workstation.empty()) {
                return CommandLineError::WorkstationNumber;
            }
        }
    }
    if (out.hasNumber) {
        // Anything else would leave results in data/ that no merge ever takes.
        const auto number = workstationNumberText(out.workstation);
        if (!number) {
            return CommandLineError::NumberNotTaken;
        }
        out.workstation = *number;
    }
    return CommandLineError::None;
}

}  // namespace agent
