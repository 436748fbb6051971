// Feeds arbitrary bytes to the table reader as a .DBF and its .FPT: opening, navigating and reading
// every field must end in a value or an xbase::Error, never a crash or a read outside the files.
// Input: two bytes giving the length of the .DBF part, then the .DBF bytes, then the .FPT bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xbase/error.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace {

const std::filesystem::path& workDir() {
    static std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkfuzz-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (!made)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(workDir()); });
        return std::filesystem::path(made);
    }();
    return dir;
}

void writeFile(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t dbfSize = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    writeFile(workDir() / "T.DBF", data + 2, dbfSize);
    writeFile(workDir() / "T.FPT", data + 2 + dbfSize, size - 2 - dbfSize);
    xbase::setDeleted(data[0] & 1);
    try {
        auto t = xbase::Table::open((workDir() / "T.DBF").string(), {.readOnly = true});
        int steps = 0;
        for (t->top(); !t->eof() && steps < 200; t->skip(), ++steps)
            for (size_t i = 0; i < t->fields().size(); ++i) {
                t->getString(int(i));
                t->get(int(i));
            }
        t->bottom();
        t->skip(-3);
        t->goTo(t->physicalCount());
        t->visibleCount();
        if (!t->fields().empty())
            t->setQuery(".NOT. DELETED()");
    } catch (const xbase::Error&) {
    }
    return 0;
}
