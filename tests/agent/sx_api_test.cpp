// The engine's sx_ library bound by name, as the agents bind it: opens, reads, appends and writes with
// the results the agents test.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/new_data_directory.h"
#include "platform/xbase/sx_api/sx_api.h"
#include "platform/xbase/table.h"

namespace {

namespace fs = std::filesystem;

struct Sx {
    sx_ErrorLevelFn errorLevel;
    sx_UseFn use;
    sx_CloseAllFn closeAll;
    sx_GetDateStringFn getDateString;
    sx_GetIntegerFn getInteger;
    sx_GetLogicalFn getLogical;
    sx_GetStringFn getString;
    sx_AppendBlankFn appendBlank;
    sx_ReplaceFn replace;
    sx_PutVariantFn putVariant;
    sx_CommitFn commit;
};

template <typename Fn>
Fn bind(void* handle, const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
}

class SxApi : public ::testing::Test {
protected:
    void SetUp() override {
        void* handle = dlopen(VKSX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        sx = {bind<sx_ErrorLevelFn>(handle, "sx_ErrorLevel"),
              bind<sx_UseFn>(handle, "sx_Use"),
              bind<sx_CloseAllFn>(handle, "sx_CloseAll"),
              bind<sx_GetDateStringFn>(handle, "sx_GetDateString"),
              bind<sx_GetIntegerFn>(handle, "sx_GetInteger"),
              bind<sx_GetLogicalFn>(handle, "sx_GetLogical"),
              bind<sx_GetStringFn>(handle, "sx_GetString"),
              bind<sx_AppendBlankFn>(handle, "sx_AppendBlank"),
              bind<sx_ReplaceFn>(handle, "sx_Replace"),
              bind<sx_PutVariantFn>(handle, "sx_PutVariant"),
              bind<sx_CommitFn>(handle, "sx_Commit")};
        sx.errorLevel(0);
        char pattern[] = "/tmp/vk-sx-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        spec = {"T.DBF",
                {{"NAME", 'C', 5, 0}, {"COUNT", 'N', 4, 0}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0}},
                {}};
        core::createTable(dir, spec);
        auto table = xbase::Table::open((dir / "T.DBF").string());
        core::appendRecord(*table, {{"NAME", "ab"}, {"COUNT", "42"}, {"DAY", "20261214"}, {"FLAG", "T"}});
    }
    void TearDown() override {
        sx.closeAll();
        fs::remove_all(dir);
    }

    Sx sx{};
    fs::path dir;
    xbase::TableSpec spec;
};

TEST_F(SxApi, ReadsTheFirstRecordOfATableOpenedReadOnly) {
    ASSERT_GT(sx.use((dir / "t.dbf").c_str(), "T", SX_READONLY, SX_SDEFOX), 0) << "names found in any case";
    EXPECT_STREQ(sx.getString("NAME"), "ab");
    EXPECT_EQ(sx.getInteger("count"), 42);
    EXPECT_STREQ(sx.getDateString("Day"), "12/14/2026");
    EXPECT_EQ(sx.getLogical("FLAG"), -1);
    EXPECT_STREQ(sx.getString("NOSUCH"), "");
    EXPECT_EQ(sx.getInteger("NOSUCH"), 0);
    const std::string text = "x";
    EXPECT_EQ(sx.replace("NAME", SX_R4CHARACTER, text.c_str()), 0) << "read-only";
}

TEST_F(SxApi, FailuresAreResultsNotCrashes) {
    EXPECT_EQ(sx.use((dir / "MISSING.DBF").c_str(), "M", SX_READONLY, SX_SDEFOX), 0);
    EXPECT_EQ(sx.appendBlank(), 0) << "no work area";
    EXPECT_EQ(sx.commit(), 0);
    EXPECT_STREQ(sx.getString("NAME"), "");
    EXPECT_EQ(sx.use(nullptr, "M", SX_READONLY, SX_SDEFOX), 0);
    std::ofstream(dir / "BAD.DBF") << "not a table";
    EXPECT_EQ(sx.use((dir / "BAD.DBF").c_str(), "B", SX_READONLY, SX_SDEFOX), 0);
}

TEST_F(SxApi, AppendsAndWritesARecord) {
    ASSERT_GT(sx.use((dir / "T.DBF").c_str(), "T", SX_READWRITE, SX_SDEFOX), 0);
    ASSERT_EQ(sx.appendBlank(), 1);
    EXPECT_EQ(sx.replace("NAME", SX_R4CHARACTER, "abcdefgh"), 1) << "cut to the field";
    EXPECT_EQ(sx.replace("DAY", SX_R4DATE, "01/02/2027"), 1);
    EXPECT_EQ(sx.replace("COUNT", SX_R4CHARACTER, "1"), 0) << "not a character field";
    EXPECT_EQ(sx.replace("DAY", SX_R4DATE, "someday"), 0);
    const sx_Variant tooWide{SX_VARIANT_NUMBER, 123456.0, nullptr};
    EXPECT_EQ(sx.putVariant("COUNT", &tooWide), 0);
    const sx_Variant notANumber{SX_VARIANT_TEXT, 0, "12x"};
    EXPECT_EQ(sx.putVariant("COUNT", &notANumber), 0);
    const sx_Variant asText{SX_VARIANT_TEXT, 0, "640"};
    EXPECT_EQ(sx.putVariant("COUNT", &asText), 1);
    EXPECT_EQ(sx.putVariant("NAME", &asText), 0) << "not a number field";
    EXPECT_EQ(sx.commit(), 1);
    sx.closeAll();

    auto table = xbase::Table::open((dir / "T.DBF").string(), {.readOnly = true});
    ASSERT_EQ(table->physicalCount(), 2u);
    table->goTo(2);
    EXPECT_EQ(table->getString(table->requireField("NAME")), "abcde");
    EXPECT_EQ(table->getString(table->requireField("COUNT")), "640");
    EXPECT_EQ(table->getDate(table->requireField("DAY")).dtos(), "20270102");
}

}  // namespace
