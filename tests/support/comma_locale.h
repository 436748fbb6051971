#pragma once
// A comma-decimal locale (de_DE.UTF-8) for the lifetime of the object, as a user with German settings
// has it once the program's QApplication has read the environment: printf writes "1,5" and strtod stops
// at the "." of "2148.50". Numbers in expressions, keys and files must not notice. scripts/setup
// generates the locale; a machine without it fails the test rather than passing it unchecked.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace test {

class CommaDecimalLocale {
public:
    CommaDecimalLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f", 1.5);
            active_ = std::string(text) == "1,5";
        }
    }
    ~CommaDecimalLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // For ASSERT_TRUE(locale.active()) << CommaDecimalLocale::missing();
    bool active() const { return active_; }
    static const char* missing() { return "the de_DE.UTF-8 locale is missing: scripts/setup generates it"; }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace test
