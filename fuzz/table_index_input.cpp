#include "fuzz/table_index_input.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/error.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace xbase::cdx {

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 60;

struct Fixture {
    fs::path dir;
    std::vector<uint8_t> ownIndex;    // built from T.DBF
    std::vector<uint8_t> otherIndex;  // built from a table of the same shape with other records
};

std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NAME C(10), NUM N(6), DUE D, FT L; tags over each, one descending and one with a FOR condition.
void makeTable(const fs::path& path, int stride) {
    TableSpec spec{path.filename().string(),
                   {{"NAME", 'C', 10, 0}, {"NUM", 'N', 6, 0}, {"DUE", 'D', 8, 0}, {"FT", 'L', 1, 0}},
                   {{"NAME", "UPPER(NAME)", "", false, false},
                    {"NUM", "NUM", "", true, false},
                    {"DUE", "DUE", "", false, false},
                    {"OPEN", "NAME", "FT", false, false},
                    {"ONE", "NUM", "", false, true}}};
    auto t = CdxIndexSet::createTable(path.string(), spec, {}, CreateOptions{.overwrite = true});
    for (int i = 0; i < kRecords; ++i) {
        t->appendBlank();
        t->putString(0, "n" + std::to_string((i * stride) % 37));
        t->putNumber(1, double((i * stride) % 23));
        t->putDate(2, Date::fromYmd(2001, 1 + i % 12, 1 + (i * stride) % 28).value_or(Date()));
        t->putLogical(3, (i * stride) % 3 == 0);
        t->flush();
        if (i % 7 == 3)
            t->remove();
    }
}

const Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        std::string tmpl = (fs::temp_directory_path() / "vkfuzzix-XXXXXX").string();
        char* dir = ::mkdtemp(tmpl.data());
        if (!dir)
            std::abort();
        made.dir = dir;
        CdxIndexSet::registerFactory();
        makeTable(made.dir / "O.DBF", 11);
        made.otherIndex = readAll(made.dir / "O.CDX");
        makeTable(made.dir / "T.DBF", 7);
        made.ownIndex = readAll(made.dir / "T.CDX");
        std::atexit([] { fs::remove_all(fixture().dir); });
        return made;
    }();
    return f;
}

void walk(Table& t, CdxIndexSet& set, size_t bound) {
    for (const auto& tag : set.tagNames()) {
        set.setOrder(tag);
        for (int direction : {1, -1}) {
            try {
                size_t steps = 0;
                for (direction > 0 ? t.top() : t.bottom(); !t.eof() && !t.bof(); t.skip(direction))
                    if (++steps > bound)
                        std::abort();  // a loop: more steps than the file could hold keys
            } catch (const Error&) {
            }
        }
        try {
            set.seek(tag, Value::string("N1"), true);
            set.keyCount(tag);
        } catch (const Error&) {
        }
    }
    set.check();
}

}  // namespace

void exerciseTableIndexEdits(const uint8_t* data, size_t size) {
    const Fixture& f = fixture();
    std::vector<uint8_t> bytes = size > 0 && (data[0] & 1) ? f.otherIndex : f.ownIndex;
    size_t at = 1;
    for (; at + 4 <= size; at += 4) {
        size_t offset = (size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2] & 0x7F) << 16);
        if (offset < bytes.size())
            bytes[offset] = data[at + 3];
    }
    if (at < size)
        bytes.resize(bytes.size() * data[at] / 256);
    {
        std::ofstream out(f.dir / "T.CDX", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    setDeleted(size > 0 && (data[0] & 2));
    try {
        auto t = Table::open((f.dir / "T.DBF").string(), OpenOptions{.readOnly = true});
        if (auto* set = dynamic_cast<CdxIndexSet*>(t->indexSet()))
            walk(*t, *set, bytes.size() + kRecords);
    } catch (const Error&) {
    }
}

}  // namespace xbase::cdx
