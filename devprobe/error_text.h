#pragma once
// The error-text form of every export: the message, then blanks up to 256 characters, no zero.

namespace devprobe {

inline constexpr int errorTextSize = 256;

void writeErrorText(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace devprobe
