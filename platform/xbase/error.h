#pragma once
// The engine's errors: one small hierarchy, each carrying a message a user or an administrator can act on.
// Callers catch xbase::Error for "anything the engine refused"; the kinds below let them tell lock
// conflicts (try again later) from damaged files and bad expressions.

#include <stdexcept>
#include <string>

namespace xbase {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A table, memo or index file whose content is damaged or not in a layout we read.
class FormatError : public Error {
public:
    FormatError(std::string file, std::string problem);
    const std::string& file() const { return file_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    std::string problem_;
};

// An expression that does not compile (syntax, unknown field or function, type mismatch).
class ExpressionError : public Error {
public:
    ExpressionError(std::string expression, std::string problem);
    const std::string& expression() const { return expression_; }
    const std::string& problem() const { return problem_; }

private:
    std::string expression_;
    std::string problem_;
};

// A record, file, header or exclusive lock that another cursor or process holds.
class LockError : public Error {
public:
    using Error::Error;
};

// A system call on a file failed (missing file, full disk, permissions).
class IoError : public Error {
public:
    IoError(std::string file, std::string action, int errnoValue);
    const std::string& file() const { return file_; }
    int errnoValue() const { return errno_; }

private:
    std::string file_;
    int errno_;
};

// A value that does not fit its field (a number too wide, a value of the wrong type, an unknown field).
class ValueError : public Error {
public:
    using Error::Error;
};

}  // namespace xbase
