#pragma once
// Errors of the data-set layer. Engine errors (xbase::Error and kin) pass through unchanged; these add
// what the data-set layer itself refuses.

#include <QString>
#include <stdexcept>

#include "platform/xbase/error.h"

namespace data {

// The message the program shows when a record lock is refused.
inline const char* const kRecordInUse = "Record is currently in use. Please try later..";
inline const char* const kFileInUse = "File is currently in use. Please try later..";

// A data-set operation that is not allowed now (wrong state, missing required value, unknown field).
class DataError : public xbase::Error {
public:
    explicit DataError(const QString& message) : xbase::Error(message.toStdString()) {}
};

// A record lock another cursor or process holds; carries the program's lock message.
class LockRefused : public xbase::LockError {
public:
    LockRefused() : xbase::LockError(kRecordInUse) {}
};

// Raised by an event handler to stop the operation quietly (no message).
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace data
