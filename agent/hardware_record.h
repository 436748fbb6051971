#pragma once
// The one record of the hardware table as the collection writes it: each write stands alone, and a
// write that fails leaves its field as it was.

#include <string>

#include "agent/sx_calls.h"

namespace agent {

class HardwareRecord {
public:
    virtual ~HardwareRecord() = default;
    virtual void putText(const char* field, const std::string& text) = 0;
    virtual void putNumber(const char* field, double number) = 0;
};

// Writes through the engine into its current work area.
class SxHardwareRecord : public HardwareRecord {
public:
    explicit SxHardwareRecord(SxCalls& sx) : sx_(sx) {}
    void putText(const char* field, const std::string& text) override { sx_.replaceText(field, text); }
    void putNumber(const char* field, double number) override { sx_.putNumber(field, number); }

private:
    SxCalls& sx_;
};

}  // namespace agent
