#include "tests/xbase/test_dir.h"

#include <stdlib.h>

#include <cstdlib>

#include "platform/xbase/settings.h"

namespace xbase::test {

TestDir::TestDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vkxbase-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    path_ = made ? made : tmpl;
    setSettings({});
}

TestDir::~TestDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    setSettings({});
}

TableSpec sampleSpec(const std::string& fileName) {
    TableSpec s;
    s.fileName = fileName;
    s.fields = {{"NAME", 'C', 20, 0},   {"WS_NUM", 'N', 6, 0}, {"PRICE", 'N', 10, 2},
                {"REQDATE", 'D', 8, 0}, {"FT", 'L', 1, 0},     {"NOTE", 'M', 10, 0}};
    return s;
}

std::filesystem::path fixturesDir() {
    if (const char* env = std::getenv("VK_FIXTURES_DIR"))
        return env;
    return VK_FIXTURES_DIR;
}

}  // namespace xbase::test
