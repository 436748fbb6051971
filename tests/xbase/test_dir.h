#pragma once
// A fresh temporary directory per test, removed afterwards, and the engine settings reset.

#include <filesystem>
#include <string>

#include "platform/xbase/schema.h"

namespace xbase::test {

class TestDir {
public:
    TestDir();
    ~TestDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A small table shape with every field type.
TableSpec sampleSpec(const std::string& fileName = "SAMPLE.DBF");

// Where the shared fixtures live (VK_FIXTURES_DIR overrides).
std::filesystem::path fixturesDir();

}  // namespace xbase::test
