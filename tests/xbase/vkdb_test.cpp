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
    EXPECT_EQ(run({}), 2);
    EXPECT_EQ(run({"nosuch"}), 2);
    EXPECT_EQ(run({"dump", dir_.file("TASKS.DBF"), "--filter", "NAME ="}), 1);
    EXPECT_NE(err_.str().find("NAME ="), std::string::npos) << err_.str();
    EXPECT_EQ(run({"dump", dir_.file("MISSING.DBF")}), 1);
    EXPECT_NE(err_.str().find("MISSING.DBF"), std::string::npos);
}

}  // namespace
}  // namespace xbase
