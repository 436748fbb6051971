// Tables we write must read the same in other FoxPro-compatible tools, and theirs in ours.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

const char* kPython = "/usr/bin/python3";

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

bool pythonHas(const std::string& module) {
    return std::filesystem::exists(kPython) &&
           run(std::string(kPython) + " -c 'import " + module + "; print(\"ok\")' 2>/dev/null") == "ok\n";
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

class Interop : public ::testing::Test {
protected:
    // Three records; the second is deleted; the third has blanks everywhere.
    void writeOurTable() {
        auto t = Table::create(dir_.file("OURS.DBF"), test::sampleSpec("OURS.DBF"));
        t->appendBlank();
        t->putString(0, "Ann Cole");
        t->putNumber(1, 4060);
        t->putNumber(2, -14583.32);
        t->putDate(3, *Date::fromYmd(2014, 6, 8));
        t->putLogical(4, true);
        t->putMemo(5, "first line\r\nsecond line " + std::string(200, 'z'));
        t->appendBlank();
        t->putString(0, "gone");
        t->remove();
        t->appendBlank();
        t->close();
    }
    test::TestDir dir_;
};

TEST_F(Interop, DbfreadReadsOurTable) {
    if (!pythonHas("dbfread"))
        GTEST_SKIP() << "python3-dbfread not installed";
    writeOurTable();
    writeFile(dir_.path() / "read.py", R"(import sys, dbfread
t = dbfread.DBF(sys.argv[1], char_decode_errors='strict', encoding='cp1252')
print(t.dbversion if hasattr(t, 'dbversion') else '', len(t.fields))
for r in t:
    print('|'.join(repr(v) for v in r.values()))
)");
    std::string out =
        run(std::string(kPython) + " " + dir_.file("read.py") + " " + dir_.file("OURS.DBF") + " 2>&1");
    EXPECT_NE(out.find(" 6\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("'Ann Cole'|4060|-14583.32|datetime.date(2014, 6, 8)|True|'first line\\r\\nsecond line " +
                 std::string(200, 'z') + "'\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("''|None|None|None|None|None\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("gone"), std::string::npos) << "deleted records must read as deleted: " << out;
}

TEST_F(Interop, DbfDumpReadsOurTable) {
    if (!std::filesystem::exists("/usr/bin/dbf_dump"))
        GTEST_SKIP() << "libdbd-xbase-perl not installed";
    writeOurTable();
    std::string out = run("/usr/bin/dbf_dump --fs '|' " + dir_.file("OURS.DBF") + " 2>&1");
    EXPECT_NE(
        out.find("Ann Cole|4060|-14583.32|20140608|1|first line\r\nsecond line " + std::string(200, 'z')),
        std::string::npos)
        << out;
    std::string info = run("/usr/bin/dbf_dump --info " + dir_.file("OURS.DBF") + " 2>&1");
    EXPECT_NE(info.find("Num of records:\t3"), std::string::npos) << info;
}

TEST_F(Interop, WeReadWhatPythonDbfWrites) {
    if (!pythonHas("dbf"))
        GTEST_SKIP() << "python3-dbf not installed";
    writeFile(dir_.path() / "write.py", R"(import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(20); WS_NUM N(6,0); PRICE N(10,2); REQDATE D; FT L; NOTE M', dbf_type='fp')
t.open(dbf.READ_WRITE)
t.append(('Ann', 12, 3.5, dbf.Date(1999, 12, 31), True, 'hello\r\nworld ' + 'x' * 300))
t.append(('Bob', -7, -0.25, dbf.Date(2003, 1, 2), False, ''))
t.append(('Cid', 1, 0, None, None, 'short'))
dbf.delete(t[2])
t.close()
print('written')
)");
    std::string out =
        run(std::string(kPython) + " " + dir_.file("write.py") + " " + dir_.file("theirs.dbf") + " 2>&1");
    ASSERT_EQ(out, "written\n");
    setDeleted(false);
    auto t = Table::open(dir_.file("THEIRS.DBF"));
    ASSERT_EQ(t->physicalCount(), 3u);
    EXPECT_EQ(t->getString(0), "Ann");
    EXPECT_EQ(t->getNumber(1), 12);
    EXPECT_EQ(t->getNumber(2), 3.5);
    EXPECT_EQ(t->getDate(3).dtos(), "19991231");
    EXPECT_TRUE(t->getLogical(4));
    EXPECT_EQ(t->getMemo(5), "hello\r\nworld " + std::string(300, 'x'));
    t->skip();
    EXPECT_EQ(t->getString(0), "Bob");
    EXPECT_EQ(t->getNumber(1), -7);
    EXPECT_EQ(t->getNumber(2), -0.25);
    EXPECT_EQ(t->getDate(3).dtos(), "20030102");
    EXPECT_FALSE(t->getLogical(4));
    EXPECT_EQ(t->getMemo(5), "");
    t->skip();
    EXPECT_TRUE(t->isDeleted());
    EXPECT_EQ(t->getMemo(5), "short");
    EXPECT_TRUE(t->getDate(3).empty());
    // and we can add to their table
    t->appendBlank();
    t->putString(0, "Dee");
    t->putMemo(5, "ours");
    t->close();
    std::string check =
        run(std::string(kPython) + " -c \"import dbf; t=dbf.Table('" + dir_.file("theirs.dbf") +
            "'); t.open(); r=t[3]; print(r.name.strip(), r.note)\" 2>&1");
    EXPECT_EQ(check, "Dee ours\n");
}

}  // namespace
}  // namespace xbase
