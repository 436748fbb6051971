#include "platform/xbase/date.h"

#include <ctime>

namespace xbase {
namespace {

// Julian day number of a Gregorian date (valid for the years tables hold).
int32_t toJdn(int y, int m, int d) {
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void fromJdn(int32_t jdn, int& y, int& m, int& d) {
    int a = jdn + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int dd = (4 * c + 3) / 1461;
    int e = c - 1461 * dd / 4;
    int mm = (5 * e + 2) / 153;
    d = e - (153 * mm + 2) / 5 + 1;
    m = mm + 3 - 12 * (mm / 10);
    y = 100 * b + dd - 4800 + mm / 10;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

void put2(char* out, int v) {
    out[0] = char('0' + v / 10 % 10);
    out[1] = char('0' + v % 10);
}

}  // namespace

std::optional<Date> Date::fromYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month))
        return std::nullopt;
    return Date(toJdn(year, month, day));
}

Date Date::today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return *fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::optional<Date> Date::fromDtos(std::string_view text) {
    bool blank = true;
    for (char c : text)
        if (c != ' ' && c != '\0')
            blank = false;
    if (blank)
        return Date();
    if (text.size() != 8)
        return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v[i] = text[i] - '0';
    }
    return fromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

Date Date::fromCtod(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (digits[part] >= 4)
                return Date();
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else if (c == '/' || c == '-' || c == '.') {
            if (++part > 2)
                return Date();
        } else if (c == ' ') {
            break;
        } else {
            return Date();
        }
    }
    if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0)
        return Date();
    int year = parts[2];
    if (digits[2] <= 2)
        year += year >= 50 ? 1900 : 2000;
    auto d = fromYmd(year, parts[0], parts[1]);
    return d ? *d : Date();
}

int Date::year() const {
    int y, m, d;
    fromJdn(days_, y, m, d);
    return empty() ? 0 : y;
}
int Date::month() const {
    int y, m, d;
    fromJdn(days_, y, m, d);
    return empty() ? 0 : m;
}
int Date::day() const {
    int y, m, d;
    fromJdn(days_, y, m, d);
    return empty() ? 0 : d;
}

void Date::dtosInto(char out[8]) const {
    if (empty()) {
        for (int i = 0; i < 8; ++i)
            out[i] = ' ';
        return;
    }
    int y, m, d;
    fromJdn(days_, y, m, d);
    put2(out, y / 100);
    put2(out + 2, y % 100);
    put2(out + 4, m);
    put2(out + 6, d);
}

std::string Date::dtos() const {
    std::string s(8, ' ');
    dtosInto(s.data());
    return s;
}

std::string Date::dtoc(bool century) const {
    if (empty())
        return century ? "  /  /    " : "  /  /  ";
    int y, m, d;
    fromJdn(days_, y, m, d);
    std::string s = century ? "mm/dd/yyyy" : "mm/dd/yy";
    put2(s.data(), m);
    put2(s.data() + 3, d);
    if (century) {
        put2(s.data() + 6, y / 100);
        put2(s.data() + 8, y % 100);
    } else {
        put2(s.data() + 6, y % 100);
    }
    return s;
}

}  // namespace xbase
