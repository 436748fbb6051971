#include "platform/fts/file_name.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace fts {
namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec))
        return path;

    const std::string wanted = path.filename().string();
    if (wanted.empty())
        return std::nullopt;
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    std::optional<std::filesystem::path> best;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!equalIgnoringCase(name, wanted) || !it->is_regular_file(ec))
            continue;
        // Several spellings may exist; take the same one every time, whoever asks.
        if (!best || name < best->filename().string())
            best = dir / name;
    }
    return best;
}

}  // namespace fts
