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
#include "tests/xbase/foreign_fixture.h"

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
    EXPECT_NE(out.find("Repaired: " + (dir_ / "ITEMS.CDX").string() +
                       ": tag CODE: keys out of step with the records at record 5\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("tag QTY"), std::string::npos) << out;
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

    // Two whole records past the header's count, written over the end-of-file mark as an append writes.
    {
        std::fstream f(table(), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(0, std::ios::end);
        f.seekp(-1, std::ios::cur);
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

namespace {

// The block a memo field of the current record points at.
uint32_t memoBlockOf(Table& t, int field) {
    std::string digits(t.raw(field));
    return uint32_t(std::stoul(digits.find_first_not_of(' ') == std::string::npos ? "0" : digits));
}

void putMemoBlock(Table& t, int field, uint32_t block) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10u", block);
    t.putRaw(field, buf);
}

}  // namespace

// Two records pointing at one memo block, or one into the middle of another's memo: an edit of one
// overwrites the other. check names each block and both records, and pointers past the end of the memo
// file, whether the index reads the records (a tag) or nobody does.
TEST_F(CdxVkdbTest, CheckNamesMemoBlocksClaimedTwice) {
    const std::string notes = (dir_ / "NOTES.DBF").string();
    for (bool tagged : {true, false}) {
        SCOPED_TRACE(tagged ? "with a tag" : "without tags");
        fs::remove(dir_ / "NOTES.DBF");
        fs::remove(dir_ / "NOTES.FPT");
        fs::remove(dir_ / "NOTES.CDX");
        {
            TableSpec spec{"NOTES.DBF", {{"NAME", 'C', 8, 0}, {"TEXT", 'M', 10, 0}}, {}};
            auto t = Table::create(notes, spec);
            if (tagged)
                CdxIndexSet::createIndex(*t, {{"NAME", "UPPER(NAME)", "", false, false}});
            const std::string texts[] = {"first", std::string(300, 'x'), "third", "fourth", "fifth", "sixth"};
            for (int i = 0; i < 6; ++i) {
                t->appendBlank();
                t->putString(0, "n" + std::to_string(i + 1));
                t->putMemo(1, texts[i]);
                t->flush();
            }
        }
        std::string out;
        ASSERT_EQ(run({"check", notes}, &out), 0) << out;
        uint32_t first = 0, longOne = 0;
        {
            auto t = Table::open(notes);
            t->goTo(1);
            first = memoBlockOf(*t, 1);
            t->goTo(2);
            longOne = memoBlockOf(*t, 1);
            t->goTo(3);
            putMemoBlock(*t, 1, first);  // record 3 shares record 1's block
            t->goTo(4);
            putMemoBlock(*t, 1, longOne + 2);  // inside record 2's 300 bytes
            t->goTo(5);
            putMemoBlock(*t, 1, 999999);
            t->flush();
        }
        EXPECT_EQ(run({"check", notes}, &out), 1);
        const std::string b1 = std::to_string(first), b4 = std::to_string(longOne + 2);
        EXPECT_NE(out.find("memo block " + b1 +
                           " of NOTES.FPT is claimed by record 1, field TEXT and record 3, "
                           "field TEXT"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("memo block " + b4 +
                           " of NOTES.FPT is claimed by record 4, field TEXT and by the "
                           "memo of record 2, field TEXT, which starts at block " +
                           std::to_string(longOne)),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("record 5, field TEXT: memo block 999999 lies past the end of NOTES.FPT"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("record 6"), std::string::npos) << out;
        EXPECT_EQ(out.find("OK"), std::string::npos) << out;

        // A memo whose length reaches past the end of the file.
        {
            auto t = Table::open(notes);
            t->goTo(6);
            const uint32_t sixth = memoBlockOf(*t, 1);
            t->close();
            std::fstream fpt(dir_ / "NOTES.FPT", std::ios::in | std::ios::out | std::ios::binary);
            fpt.seekp(std::streamoff(sixth) * 64 + 4);
            fpt.write("\x00\x10\x00\x00", 4);
        }
        EXPECT_EQ(run({"check", notes}, &out), 1);
        EXPECT_NE(out.find("record 6, field TEXT: the memo at block"), std::string::npos) << out;
        EXPECT_NE(out.find("runs past the end of NOTES.FPT"), std::string::npos) << out;
    }
}

// A header count cut back leaves whole records after it. check names them, pack refuses to drop them and
// changes nothing, and reindex counts them again, with their keys.
TEST_F(CdxVkdbTest, ReindexCountsAgainTheRecordsALoweredCountLeftAndPackRefusesThem) {
    makeItems(20);
    auto setCount = [&](uint32_t count) {
        std::fstream f(table(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        const char bytes[4] = {char(count), char(count >> 8), char(count >> 16), char(count >> 24)};
        f.write(bytes, 4);
    };
    setCount(17);
    // Past the last whole record, a stretch that is no record: it is not counted.
    {
        std::ofstream f(table(), std::ios::binary | std::ios::app);
        f << std::string(1 + 8 + 7, 'Z');
    }
    const auto sizeBefore = fs::file_size(table());
    std::string out, err;
    EXPECT_EQ(run({"check", table()}, &out), 1);
    EXPECT_NE(out.find("the file holds 3 records past the count of 17"), std::string::npos) << out;

    EXPECT_EQ(run({"pack", table()}, &out, &err), 1);
    EXPECT_NE(err.find("3 whole records follow the header's count of 17"), std::string::npos) << err;
    EXPECT_EQ(fs::file_size(table()), sizeBefore);

    EXPECT_EQ(run({"reindex", table()}, &out, &err), 0) << err;
    EXPECT_NE(out.find("Repaired: ITEMS.DBF: 3 records past the count of 17 counted again"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("tag "), std::string::npos) << out;  // their keys were there all along
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
    {
        auto t = Table::open(table(), OpenOptions{.readOnly = true});
        EXPECT_EQ(t->physicalCount(), 20u);
        t->goTo(20);
        EXPECT_EQ(run({"seek", table(), "CODE", t->getString(0)}, &out), 0);
        EXPECT_EQ(out, "20\n");
    }
    EXPECT_EQ(run({"pack", table()}, &out, &err), 0) << err;
    EXPECT_NE(out.find("20 records kept"), std::string::npos) << out;
}

// Other programs write a header longer than its fields need (a pad byte after the terminator): such a
// table is sound.
TEST_F(CdxVkdbTest, CheckAcceptsAHeaderPaddedAfterItsTerminator) {
    makeItems(30);
    {
        std::ifstream in(table(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const uint16_t length = uint16_t(uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8);
        ASSERT_EQ(bytes[length - 1], '\x0D');
        bytes.insert(size_t(length), 1, '\0');
        bytes[8] = char(uint8_t(length + 1));
        bytes[9] = char((length + 1) >> 8);
        std::ofstream o(table(), std::ios::binary | std::ios::trunc);
        o << bytes;
    }
    std::string out;
    EXPECT_EQ(run({"check", table()}, &out), 0) << out;
    EXPECT_NE(out.find("OK: 2 tags"), std::string::npos) << out;

    // The tables another engine wrote (read from their read-only folder).
    const fs::path fixture = foreignFixtureDir();
    if (fixture.empty())
        GTEST_SKIP() << "no foreign fixtures";
    EXPECT_EQ(run({"check", (fixture / "pub1.dbf").string()}, &out), 0) << out;
}
