#pragma once
// Calendar dates as the engine stores and compares them: a day number (0 = the empty date).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

class Date {
public:
    Date() = default;                                                  // the empty date
    static std::optional<Date> fromYmd(int year, int month, int day);  // nullopt when not a real date
    static Date fromDayNumber(int32_t days) { return Date(days); }
    static Date today();

    // "YYYYMMDD" as stored; blanks (or an empty text) give the empty date; anything else is nullopt.
    static std::optional<Date> fromDtos(std::string_view text);
    // CTOD: "mm/dd/yy" or "mm/dd/yyyy" (also '-' or '.' as separators); two-digit years 50-99 are 19xx,
    // 00-49 are 20xx. Blank or unparsable text gives the empty date, as xBase CTOD does.
    static Date fromCtod(std::string_view text);

    bool empty() const { return days_ == 0; }
    int32_t dayNumber() const { return days_; }  // Julian day number; comparable
    int year() const;
    int month() const;
    int day() const;

    std::string dtos() const;              // "YYYYMMDD", 8 blanks when empty
    std::string dtoc(bool century) const;  // "mm/dd/yy" or "mm/dd/yyyy", blanks when empty
    void dtosInto(char out[8]) const;      // no allocation

    friend bool operator==(Date a, Date b) = default;
    friend auto operator<=>(Date a, Date b) = default;

private:
    explicit Date(int32_t days) : days_(days) {}
    int32_t days_ = 0;
};

}  // namespace xbase
