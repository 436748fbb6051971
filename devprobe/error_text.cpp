#include "devprobe/error_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace devprobe {

void writeErrorText(char* text, const char* format, ...) {
    char message[errorTextSize + 1];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // A message that does not fit is cut at the buffer's end rather than written past it.
    const int kept = length < 0 ? 0 : (length > errorTextSize ? errorTextSize : length);
    std::memcpy(text, message, static_cast<std::size_t>(kept));
    std::memset(text + kept, ' ', static_cast<std::size_t>(errorTextSize - kept));
}

}  // namespace devprobe
