#include "platform/xbase/file_names.h"

#include <strings.h>

#include <system_error>

namespace fs = std::filesystem;

namespace xbase {
namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The entry of `dir` named `name` without regard to case; `name` itself when there is none.
fs::path resolveComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    fs::path exact = dir / name;
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
    if (ec)
        return exact;
    for (const auto& entry : it) {
        std::string entryName = entry.path().filename().string();
        if (sameIgnoringCase(entryName, name))
            return dir / entryName;
    }
    return exact;
}

}  // namespace

std::string normalizeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

fs::path resolvePath(std::string_view path) {
    fs::path p(normalizeSeparators(path));
    fs::path out;
    bool first = true;
    for (const auto& part : p) {
        std::string name = part.string();
        if (first && p.has_root_directory() && name == "/") {
            out = "/";
        } else if (name == "." || name == ".." || name.empty()) {
            out /= name;
        } else {
            out = resolveComponent(out, name);
        }
        first = false;
    }
    return out;
}

bool fileExists(std::string_view path) {
    std::error_code ec;
    return fs::is_regular_file(resolvePath(path), ec);
}

fs::path companionFile(const fs::path& table, std::string_view extension) {
    fs::path wanted = table;
    std::string tableExt = table.extension().string();
    bool lower = tableExt.size() > 1 && tableExt[1] >= 'a' && tableExt[1] <= 'z';
    std::string ext(extension);
    for (char& c : ext)
        c = char(lower ? std::tolower(static_cast<unsigned char>(c))
                       : std::toupper(static_cast<unsigned char>(c)));
    wanted.replace_extension("." + ext);
    fs::path found = resolveComponent(wanted.parent_path(), wanted.filename().string());
    return found;
}

}  // namespace xbase
