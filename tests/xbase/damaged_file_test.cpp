// Tables and memo files from workstations and old disks are hostile: each kind of damage must give an
// error that names the file and the problem, never a crash or a read outside the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/xbase/error.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void writeAll(const std::filesystem::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}

class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        auto t = Table::create(dir_.file("GOOD.DBF"), test::sampleSpec("GOOD.DBF"));
        for (int i = 0; i < 3; ++i) {
            t->appendBlank();
            t->putString(0, "name");
            t->putMemo(5, "some memo text");
        }
        t->close();
        dbf_ = readAll(dir_.path() / "GOOD.DBF");
        fpt_ = readAll(dir_.path() / "GOOD.FPT");
    }

    // Writes damaged copies as BAD.DBF/BAD.FPT, opens and reads every record and memo; returns the message.
    std::string failureOf(const std::string& dbf, const std::string& fpt) {
        writeAll(dir_.path() / "BAD.DBF", dbf);
        writeAll(dir_.path() / "BAD.FPT", fpt);
        try {
            auto t = Table::open(dir_.file("BAD.DBF"));
            for (t->top(); !t->eof(); t->skip())
                for (size_t i = 0; i < t->fields().size(); ++i)
                    t->getString(int(i));
        } catch (const FormatError& e) {
            return e.what();
        }
        return "";
    }

    test::TestDir dir_;
    std::string dbf_, fpt_;
};

TEST_F(DamagedFiles, EachDamageIsReportedWithTheFileName) {
    const size_t recordStart = 32 + 6 * 32 + 1;
    const uint16_t recordLength = 56;
    const size_t noteOffset = recordStart + 1 + 20 + 6 + 10 + 8 + 1;
    const std::vector<std::pair<const char*, std::function<void(std::string&, std::string&)>>> cases = {
        {"short file", [](std::string& d, std::string&) { d.resize(10); }},
        {"empty file", [](std::string& d, std::string&) { d.clear(); }},
        {"header length 0", [](std::string& d, std::string&) { put16(d, 8, 0); }},
        {"header length past the end", [](std::string& d, std::string&) { put16(d, 8, 60000); }},
        {"record length 0", [](std::string& d, std::string&) { put16(d, 10, 0); }},
        {"record length too small", [](std::string& d, std::string&) { put16(d, 10, 20); }},
        {"record count past the end", [](std::string& d, std::string&) { d[7] = 0x10; }},
        {"records cut short",
         [&](std::string& d, std::string&) { d.resize(recordStart + recordLength + 5); }},
        {"numeric width 0", [](std::string& d, std::string&) { d[32 + 32 + 16] = 0; }},
        {"numeric width 200", [](std::string& d, std::string&) { d[32 + 32 + 16] = char(200); }},
        {"unknown type", [](std::string& d, std::string&) { d[32 + 11] = 'X'; }},
        {"no terminator", [](std::string& d, std::string&) { d[32 + 6 * 32] = 'A'; }},
        {"nameless field", [](std::string& d, std::string&) { d[32] = 0; }},
        {"date width 3", [](std::string& d, std::string&) { d[32 + 3 * 32 + 16] = 3; }},
        {"memo pointer not a number",
         [&](std::string& d, std::string&) { d.replace(noteOffset, 10, "      1x2 "); }},
        {"memo pointer past the end",
         [&](std::string& d, std::string&) { d.replace(noteOffset, 10, "  99999999"); }},
        {"memo pointer into the header",
         [&](std::string& d, std::string&) { d.replace(noteOffset, 10, "         2"); }},
        {"memo length past the end", [](std::string&, std::string& f) { f[512 + 4] = 0x7F; }},
        {"memo block size 0", [](std::string&, std::string& f) { f[6] = f[7] = 0; }},
        {"memo file empty", [](std::string&, std::string& f) { f.clear(); }},
    };
    for (const auto& [what, damage] : cases) {
        std::string d = dbf_, f = fpt_;
        damage(d, f);
        std::string message = failureOf(d, f);
        EXPECT_NE(message.find("BAD."), std::string::npos) << what << ": " << message;
    }
}

TEST_F(DamagedFiles, MissingMemoFileIsNamed) {
    writeAll(dir_.path() / "NOMEMO.DBF", dbf_);
    try {
        Table::open(dir_.file("NOMEMO.DBF"));
        FAIL() << "opened without its memo file";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("NOMEMO.FPT"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Table::open(dir_.file("NOSUCH.DBF")), IoError);
    std::filesystem::create_directory(dir_.path() / "DIR.DBF");
    EXPECT_THROW(Table::open(dir_.file("DIR.DBF")), IoError);
    ASSERT_EQ(mkfifo(dir_.file("FIFO.DBF").c_str(), 0600), 0);
    EXPECT_THROW(Table::open(dir_.file("FIFO.DBF"), {.readOnly = true}), IoError);  // must not hang
}

}  // namespace
}  // namespace xbase
