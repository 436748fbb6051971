// vkdb's index commands, and the files we write read by another program (Debian's index_dump).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/xbase/cdx_error.h"
#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tools/cdx_commands.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

class CdxVkdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDeleted(true);
        setExact(true);
        vkdb::addTableCommands(commands_);
        vkdb::addIndexCommands(commands_, [](const std::string& file) {
            return cdx::upperAscii(file) == "ITEMS.DBF"
                       ? std::vector<TagSpec>{{"CODE", "UPPER(CODE)", "", false, false}}
                       : std::vector<TagSpec>{};
        });
        dir_ = fs::temp_directory_path() / ("vk_cdxv_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // ITEMS: CODE C(8), QTY N(7); `count` records appended one by one through the tags.
    void makeItems(int count, const std::string& name = "ITEMS.DBF", int stride = 7919, int qtyStride = 31) {
        TableSpec spec{name, {{"CODE", 'C', 8, 0}, {"QTY", 'N', 7, 0}}, {}};
        auto t = Table::create((dir_ / name).string(), spec);
        CdxIndexSet::createIndex(
            *t, {{"CODE", "UPPER(CODE)", "", false, false}, {"QTY", "QTY", "", false, false}});
        for (int i = 0; i < count; ++i) {
            t->appendBlank();
            char code[16];
            std::snprintf(code, sizeof code, "c%05d", (i * stride) % count);
            t->putString(0, code);
            t->putNumber(1, double((i * qtyStride) % 1000) - 500);
            t->flush();
        }
    }

    std::string table() const { return (dir_ / "ITEMS.DBF").string(); }

    int run(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
        args.insert(args.begin(), "vkdb");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        std::ostringstream o, e;
        int rc = commands_.run(int(argv.size()), argv.data(), o, e);
        if (out)
            *out = o.str();
        if (err)
            *err = e.str();
        return rc;
    }

    vkdb::CommandSet commands_;
    fs::path dir_;
};

}  // namespace

TEST_F(CdxVkdbTest, SeekCheckDumpAndInfo) {
    makeItems(300);
    std::string out;
    EXPECT_EQ(run({"seek", table(), "code", "C00007"}, &out), 0);
    auto t = Table::open(table(), OpenOptions{.readOnly = true});
    int code = t->requireField("CODE");
    t->goTo(std::stoul(out));
    EXPECT_EQ(t->getString(code), "c00007");
    EXPECT_EQ(run({"seek", table(), "CODE", "c0000"}, &out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(run({"seek", table(), "CODE", "c0000", "--nearest"}, &out), 0);
    EXPECT_EQ(out, "1\n");  // c00000 is record 1
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
    EXPECT_EQ(run({"info", table()}, &out), 0);
    EXPECT_NE(out.find("CODE\tUPPER(CODE)\n"), std::string::npos) << out;

    EXPECT_EQ(run({"dump", table(), "--tag", "qty"}, &out), 0);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "RECNO\tCODE\tQTY");
    double previous = -1e9;
    int rows = 0;
    while (std::getline(lines, line)) {
        double qty = std::stod(line.substr(line.rfind('\t') + 1));
        EXPECT_GE(qty, previous);
        previous = qty;
        ++rows;
    }
    EXPECT_EQ(rows, 300);
    EXPECT_NE(run({"dump", table(), "--tag", "NOPE"}, &out), 0);
}

TEST_F(CdxVkdbTest, CheckFindsStaleKeysAndReindexRecovers) {
    makeItems(200);
    const fs::path cdx = dir_ / "ITEMS.CDX";
    // A record changed behind the index's back: its key no longer matches the expression.
    {
        IndexSetFactory saved = structuralIndexFactory();
        registerStructuralIndexFactory({});
        auto t = Table::open(table());
        registerStructuralIndexFactory(saved);
        t->goTo(5);
        t->putString(0, "changed");
        t->flush();
    }
    std::string out, err;
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_NE(out.find("tag CODE"), std::string::npos) << out;
    EXPECT_EQ(run({"reindex", table()}, &out), 0);
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;

    // Garbage over the tag directory: the table does not open, check says why, reindex falls back to the
    // dictionary's tags.
    {
        std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.write("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16);
    }
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_NE(out.find("ITEMS.CDX"), std::string::npos) << out;
    EXPECT_EQ(run({"reindex", table()}, &out, &err), 0) << err;
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
    EXPECT_EQ(run({"seek", table(), "code", "c00010"}, &out), 0);

    // Missing index file: the table opens; reindex writes one from the dictionary.
    fs::remove(cdx);
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_EQ(run({"dump", table()}, &out), 0);
    EXPECT_EQ(run({"reindex", table()}, &out), 0);
    EXPECT_TRUE(fs::exists(cdx));
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
}

// The index of another table of the same shape, copied over ours: every tag reads, but its keys belong
// to other records. Walking a tag either way stops with an error naming the file and the tag (which the
// program shows as "reindex"), instead of going back to the same key for ever; reindex repairs it.
TEST_F(CdxVkdbTest, AnotherTablesIndexStopsAWalkWithAnError) {
    makeItems(300);
    makeItems(250, "OTHER.DBF", 101, 17);
    fs::copy_file(dir_ / "OTHER.CDX", dir_ / "ITEMS.CDX", fs::copy_options::overwrite_existing);
    {
        auto t = Table::open(table(), OpenOptions{.readOnly = true});
        auto& set = dynamic_cast<CdxIndexSet&>(*t->indexSet());
        for (const char* tag : {"CODE", "QTY"}) {
            SCOPED_TRACE(tag);
            set.setOrder(tag);
            for (bool forwards : {true, false}) {
                int steps = 0;
                try {
                    for (forwards ? t->top() : t->bottom(); !t->eof() && !t->bof() && steps < 1000; ++steps)
                        t->skip(forwards ? 1 : -1);
                    ADD_FAILURE() << "walked " << steps << " steps without an error";
                } catch (const IndexError& e) {
                    EXPECT_EQ(e.tag(), tag);
                    EXPECT_NE(e.file().find("ITEMS.CDX"), std::string::npos) << e.file();
                    EXPECT_NE(e.problem().find("reindexing"), std::string::npos) << e.problem();
                }
            }
        }
    }
    std::string out, err;
    EXPECT_EQ(run({"dump", table(), "--tag", "CODE"}, &out, &err), 1);
    EXPECT_NE(err.find("ITEMS.CDX, tag CODE"), std::string::npos) << err;
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_EQ(run({"reindex", table()}, &out), 0);
    EXPECT_EQ(run({"dump", table(), "--tag", "CODE"}, &out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 301);
}

// Another reader of the format (Debian's libdbd-xbase-perl) walks our tags in our order, both for a tree
// grown key by key (splits) and for one built in bulk (reindex).
TEST_F(CdxVkdbTest, IndexDumpReadsOurTagsInOurOrder) {
    if (!fs::exists("/usr/bin/index_dump"))
        GTEST_SKIP() << "index_dump not installed";
    makeItems(3000);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_EQ(run({"reindex", table()}), 0);
        }
        auto t = Table::open(table(), OpenOptions{.readOnly = true});
        auto& set = dynamic_cast<CdxIndexSet&>(*t->indexSet());
        for (const auto& [tag, type] :
             {std::pair<std::string, std::string>{"CODE", "char"}, {"QTY", "num"}}) {
            std::vector<uint32_t> ours = set.recordsInOrder(tag);
            std::string cmd = "/usr/bin/index_dump --type " + type + " --tag " + tag + " '" +
                              (dir_ / "ITEMS.CDX").string() + "' 2>/dev/null";
            FILE* p = ::popen(cmd.c_str(), "r");
            ASSERT_NE(p, nullptr);
            std::vector<uint32_t> theirs;
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) {
                std::string l(buf);
                while (!l.empty() && (l.back() == '\n' || l.back() == ' '))
                    l.pop_back();
                theirs.push_back(uint32_t(std::stoul(l.substr(l.rfind(' ') + 1))));
            }
            ::pclose(p);
            EXPECT_EQ(theirs, ours) << tag << " pass " << pass;
        }
    }
}

// check reads what it can of the table's own files and says what is wrong; reindex falls back on the
// dictionary's tags when the index file was written for a table with other fields.
TEST_F(CdxVkdbTest, CheckSaysWhatIsWrongInTheFilesAndReindexUsesTheDictionary) {
    makeItems(20);
    {
        TableSpec other{"PARTS.DBF", {{"PCODE", 'C', 8, 0}, {"QTY", 'N', 7, 0}}, {}};
        auto t = Table::create((dir_ / "PARTS.DBF").string(), other);
        CdxIndexSet::createIndex(*t, {{"PCODE", "UPPER(PCODE)", "", false, false}});
    }
    fs::copy_file(dir_ / "PARTS.CDX", dir_ / "ITEMS.CDX", fs::copy_options::overwrite_existing);
    std::string out, err;
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_NE(out.find("PCODE"), std::string::npos) << out;
    EXPECT_EQ(run({"reindex", table()}, &out, &err), 0) << err;
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
    EXPECT_EQ(run({"seek", table(), "code", "c00010"}, &out), 0);

    // Two whole records past the header's count.
    {
        std::ofstream f(table(), std::ios::binary | std::ios::app);
        f << std::string(2 * (1 + 8 + 7), ' ');
    }
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_NE(out.find("the file holds 2 records past the count"), std::string::npos) << out;

    // Memo pointers outside the memo file, and a next free block inside its header.
    TableSpec notes{"NOTES.DBF", {{"NAME", 'C', 8, 0}, {"TEXT", 'M', 10, 0}}, {}};
    const std::string notesPath = (dir_ / "NOTES.DBF").string();
    {
        auto t = Table::create(notesPath, notes);
        for (const char* text : {"one", "two"}) {
            t->appendBlank();
            t->putString(0, text);
            t->putMemo(1, text);
            t->flush();
        }
    }
    EXPECT_EQ(run({"check", notesPath}, &out), 0) << out;  // a table without tags: no index to check
    {
        auto t = Table::open(notesPath);
        t->goTo(2);
        t->putRaw(1, "    999999");
        t->flush();
    }
    std::fstream fpt(dir_ / "NOTES.FPT", std::ios::in | std::ios::out | std::ios::binary);
    fpt.write("\0\0\0\1", 4);
    fpt.close();
    EXPECT_EQ(run({"check", notesPath}, &out), 1);
    EXPECT_NE(out.find("record 2, field TEXT"), std::string::npos) << out;
    EXPECT_NE(out.find("inside the header"), std::string::npos) << out;
}
