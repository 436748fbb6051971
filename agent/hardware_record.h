#pragma once
// The one record of the hardware table as the collection writes it: each write stands alone, and a
// write that fails leaves its field as it was.

#include <string>

#include "agent/sx_calls.h"

namespace agent {

// The text as a character field takes it: every control byte (a registry value of binary data read
// as text, say) becomes "?", as in the program list, so that the merge copies no raw bytes on.
inline std::string printableText(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = '?';
        }
    }
    return text;
}

class HardwareRecord {
public:
    virtual ~HardwareRecord() = default;
    void putText(const char* field, const std::string& text) { storeText(field, printableText(text)); }
    virtual void putNumber(const char* field, double number) = 0;

protected:
    virtual void storeText(const char* field, const std::string& text) = 0;
};

// Writes through the engine into its current work area.
class SxHardwareRecord : public HardwareRecord {
public:
    explicit SxHardwareRecord(SxCalls& sx) : sx_(sx) {}
    void putNumber(const char* field, double number) override { sx_.putNumber(field, number); }

protected:
    void storeText(const char* field, const std::string& text) override { sx_.replaceText(field, text); }

private:
    SxCalls& sx_;
};

}  // namespace agent
