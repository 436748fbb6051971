#pragma once
// What the index layer throws when an index file is damaged or cannot be read or written. The message
// names the file and, where one is involved, the tag, so an administrator knows what to reindex.

#include <string>

#include "platform/xbase/error.h"

namespace xbase {

class IndexError : public Error {
public:
    IndexError(const std::string& file, const std::string& tag, const std::string& problem)
        : Error(file + (tag.empty() ? std::string() : ", tag " + tag) + ": " + problem),
          file_(file),
          tag_(tag),
          problem_(problem) {}
    const std::string& file() const { return file_; }
    const std::string& tag() const { return tag_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    std::string tag_;
    std::string problem_;
};

}  // namespace xbase
