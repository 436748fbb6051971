#include "platform/serial/dial_string.h"

namespace serial {

std::string dialCharacters(std::string_view number) {
    static constexpr std::string_view allowed = "0123456789*#,WPT!@ -()";
    std::string dial;
    for (char c : number) {
        if (allowed.find(c) != std::string_view::npos)
            dial += c;
    }
    return dial;
}

}  // namespace serial
