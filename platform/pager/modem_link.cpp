#include "platform/pager/modem_link.h"

namespace pager {

bool ModemLink::send(std::string_view bytes) {
    return port_.write(bytes, writeTimeout_).complete;
}

int ModemLink::waitFor(const std::vector<std::string_view>& tokens, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::size_t bestAt = std::string::npos;
        int best = -1;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const std::size_t at = pending_.find(tokens[i]);
            if (at != std::string::npos && at < bestAt) {
                bestAt = at;
                best = static_cast<int>(i);
            }
        }
        if (best >= 0) {
            before_ = pending_.substr(0, bestAt);
            pending_.erase(0, bestAt + tokens[static_cast<std::size_t>(best)].size());
            return best;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return -1;
        char buffer[256];
        const long n = port_.read(buffer, sizeof buffer, left);
        if (n < 0)
            return -1;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string commandLine(std::string_view configured) {
    std::string line;
    for (char c : configured) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    while (!line.empty() && line.front() == ' ')
        line.erase(0, 1);
    return line;
}

}  // namespace pager
