#include "platform/xbase/error.h"

#include <cstring>

namespace xbase {

FormatError::FormatError(std::string file, std::string problem)
    : Error(file + ": " + problem), file_(std::move(file)), problem_(std::move(problem)) {}

ExpressionError::ExpressionError(std::string expression, std::string problem)
    : Error("Invalid expression \"" + expression + "\": " + problem),
      expression_(std::move(expression)),
      problem_(std::move(problem)) {}

IoError::IoError(std::string file, std::string action, int errnoValue)
    : Error(file + ": cannot " + action + ": " + std::strerror(errnoValue)),
      file_(std::move(file)),
      errno_(errnoValue) {}

}  // namespace xbase
