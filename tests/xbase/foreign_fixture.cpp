#include "tests/xbase/foreign_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

fs::path foreignFixtureDir() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("VK_FOREIGN_FIXTURES"))
        candidates.emplace_back(env);
    fs::path src = VK_SOURCE_DIR;
    for (fs::path up = src; !up.empty() && up != up.parent_path(); up = up.parent_path())
        candidates.push_back(up / "shared" / "fixtures" / "foreign-xbase");
    for (const auto& c : candidates)
        if (fs::exists(c / "pub1.cdx"))
            return c;
    return {};
}

std::map<std::string, std::vector<uint32_t>> readExpectedTagOrders(const fs::path& expect) {
    std::map<std::string, std::vector<uint32_t>> out;
    std::ifstream in(expect);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("tag ", 0) != 0)
            continue;
        std::istringstream words(line.substr(4));
        std::string name;
        words >> name;
        auto& recs = out[name];
        uint32_t r;
        while (words >> r)
            recs.push_back(r);
    }
    return out;
}

std::vector<bool> readDeletedMarks(const fs::path& dbf) {
    std::ifstream in(dbf, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | uint8_t(bytes.at(at + size_t(i)));
        return v;
    };
    uint32_t count = u(4, 4), headerLen = u(8, 2), recLen = u(10, 2);
    std::vector<bool> marks(count);
    for (uint32_t i = 0; i < count; ++i)
        marks[i] = bytes.at(headerLen + size_t(i) * recLen) == '*';
    return marks;
}
