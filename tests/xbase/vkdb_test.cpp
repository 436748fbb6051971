#include <gtest/gtest.h>

#include <sstream>

#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tools/vkdb_commands.h"
#include "tests/xbase/test_dir.h"

namespace xbase {
namespace {

class Vkdb : public ::testing::Test {
protected:
    void SetUp() override {
        setDeleted(true);
        setExact(true);
        auto t = Table::create(dir_.file("TASKS.DBF"), test::sampleSpec("TASKS.DBF"));
        const char* names[] = {"AB", "ABC", "ab"};
        for (int i = 0; i < 3; ++i) {
            t->appendBlank();
            t->putString(0, names[i]);
            t->putNumber(1, i + 1);
            t->putDate(3, *Date::fromYmd(2001, 2, 3 + i));
        }
        t->goTo(1);
        t->putMemo(5, "line one\r\nline\ttwo");
        t->putNumber(2, 1.5);
        t->goTo(2);
        t->remove();
        addTableCommands(commands_);
    }
    int run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        args.insert(args.begin(), "vkdb");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        return commands_.run(int(argv.size()), argv.data(), out_, err_);
    }
    test::TestDir dir_;
    vkdb::CommandSet commands_;
    std::ostringstream out_, err_;
};

TEST_F(Vkdb, DumpListsRecordsAsStored) {
    ASSERT_EQ(run({"dump", dir_.file("tasks.dbf")}), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "RECNO\tNAME\tWS_NUM\tPRICE\tREQDATE\tFT\tNOTE\n"
              "1\tAB\t1\t1.50\t20010203\t\tline one\\nline\\ttwo\n"
              "3\tab\t3\t\t20010205\t\t\n");
    ASSERT_EQ(
        run({"dump", dir_.file("tasks.dbf"), "--deleted", "--filter", "NAME = \"ABC\" .OR. WS_NUM = 1"}), 0);
    EXPECT_EQ(out_.str(),
              "RECNO\tNAME\tWS_NUM\tPRICE\tREQDATE\tFT\tNOTE\n"
              "1\tAB\t1\t1.50\t20010203\t\tline one\\nline\\ttwo\n"
              "2\tABC\t2\t\t20010204\t\t\n");
    setDeleted(true);
}

TEST_F(Vkdb, InfoAndPack) {
    ASSERT_EQ(run({"info", dir_.file("TASKS")}), 0) << err_.str();
    EXPECT_NE(out_.str().find("Records: 3\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("Code page: 0x03\n"), std::string::npos);
    EXPECT_NE(out_.str().find("PRICE\tN\t10\t2\n"), std::string::npos);
    EXPECT_NE(out_.str().find("NOTE\tM\t10\t0\n"), std::string::npos);
    ASSERT_EQ(run({"pack", dir_.file("TASKS.DBF")}), 0) << err_.str();
    ASSERT_EQ(run({"info", dir_.file("TASKS.DBF")}), 0);
    EXPECT_NE(out_.str().find("Records: 2\n"), std::string::npos) << out_.str();
}

TEST_F(Vkdb, ErrorsAndUsage) {
    const std::string table = dir_.file("TASKS.DBF");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inErr;  // a text the error output must hold
    };
    const Case cases[] = {
        {{}, 2, "usage:\n  vkdb info TABLE\n"},
        {{"nosuch"}, 2, "unknown command \"nosuch\""},
        {{"info"}, 2, "usage: vkdb info TABLE\n"},
        {{"info", table, table}, 2, "usage: vkdb info TABLE\n"},
        {{"pack"}, 2, "usage: vkdb pack TABLE\n"},
        {{"dump"}, 2, "vkdb dump: no table given\nusage: vkdb dump TABLE"},
        {{"dump", table, "--bogus"}, 2, "unknown option --bogus"},
        {{"dump", table, "--filter"}, 2, "--filter needs an expression"},
        {{"dump", table, "--filter", "NAME ="}, 1, "NAME ="},
        {{"dump", dir_.file("MISSING.DBF")}, 1, "MISSING.DBF"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += " " + a;
        SCOPED_TRACE("vkdb" + shown);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_NE(err_.str().find(c.inErr), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out_.str().find("vkdb dump TABLE"), std::string::npos);
}

// Options added by other code (the index code's --tag) appear in dump's usage with their value.
TEST_F(Vkdb, DumpUsageListsAddedOptions) {
    commands_.addDumpOption({"--tag", true, [](Table&, const std::string&) {}});
    EXPECT_EQ(run({}), 2);
    EXPECT_NE(err_.str().find("  vkdb dump TABLE [--filter EXPR] [--deleted] [--tag NAME]\n"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(run({"dump", dir_.file("TASKS.DBF"), "--tag"}), 2);
    EXPECT_NE(err_.str().find(
                  "--tag needs a value\nusage: vkdb dump TABLE [--filter EXPR] [--deleted] [--tag NAME]"),
              std::string::npos)
        << err_.str();
}

}  // namespace
}  // namespace xbase
