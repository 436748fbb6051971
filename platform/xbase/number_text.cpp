#include "platform/xbase/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace xbase {

double parseNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\0'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    while (i < text.size() && text[i] == ' ')
        ++i;
    double mantissa = 0;
    int scale = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        mantissa = mantissa * 10 + (text[i] - '0');
        any = true;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            mantissa = mantissa * 10 + (text[i] - '0');
            ++scale;
            any = true;
        }
    }
    if (!any)
        return 0;
    static const double kPow10[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double v = scale < 23 ? mantissa / kPow10[scale] : mantissa / std::pow(10.0, scale);
    return negative ? -v : v;
}

bool formatNumber(double n, int width, int decimals, char* out) {
    char buf[400];
    if (!std::isfinite(n) || width <= 0 || width > 255 || decimals < 0 || decimals > 30) {
        std::memset(out, '*', size_t(width > 0 ? width : 0));
        return false;
    }
    if (std::fabs(n) >= 1e300) {
        std::memset(out, '*', size_t(width));
        return false;
    }
    // xBase rounds halves away from zero (printf would round them to even); the nudge also absorbs the
    // binary error of values such as 1.005.
    static const double kScale[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                                    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21,
                                    1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};
    double scale = kScale[decimals];
    double scaled = n * scale;
    if (std::fabs(scaled) < 1e15)
        scaled += std::copysign(std::fabs(scaled) * 1e-12, scaled);  // beyond, no fraction
    scaled = std::round(scaled);
    if (!std::isfinite(scaled)) {
        std::memset(out, '*', size_t(width));
        return false;
    }
    if (std::fabs(scaled) < 9e17) {
        // the common case, written digit by digit: printf is the slowest part of a replace
        long long v = (long long)std::fabs(scaled);
        char tmp[48];
        int pos = sizeof tmp;
        int digits = 0;
        do {
            if (decimals > 0 && digits == decimals)
                tmp[--pos] = '.';
            tmp[--pos] = char('0' + v % 10);
            v /= 10;
            ++digits;
        } while (v > 0 || digits <= decimals);
        if (scaled < 0)
            tmp[--pos] = '-';
        int len = int(sizeof tmp) - pos;
        if (len > width) {
            std::memset(out, '*', size_t(width));
            return false;
        }
        std::memset(out, ' ', size_t(width - len));
        std::memcpy(out + width - len, tmp + pos, size_t(len));
        return true;
    }
    // Fields hold "." whatever the user's locale says, so not printf.
    const auto [end, error] =
        std::to_chars(buf, buf + sizeof buf, scaled / scale, std::chars_format::fixed, decimals);
    const int len = int(end - buf);
    if (error != std::errc() || len > width) {
        std::memset(out, '*', size_t(width));
        return false;
    }
    std::memset(out, ' ', size_t(width - len));
    std::memcpy(out + width - len, buf, size_t(len));
    return true;
}

}  // namespace xbase
