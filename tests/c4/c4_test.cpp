// The read-only reader over a fixture directory: walking, seeking in a tag, relations with a query.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "platform/c4/c4.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/comma_locale.h"

namespace fs = std::filesystem;

namespace {

// Builds ITEM.DBF with four records whose WS_NUM runs 20, 10, 20, 10, then opens a read-only
// reader pointed at that directory.
class C4Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running in parallel out of each other's
        // directories.
        dir_ = fs::temp_directory_path() / ("c4_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        xbase::setDeleted(true);
        core::createTable(dir_, core::tableSpec("ITEM.DBF"));
        auto item = xbase::Table::open((dir_ / "ITEM.DBF").string());
        // Record order differs from WS_NUM order on purpose.
        core::appendRecord(*item, {{"WS_NUM", "20"}, {"TYPE", "Monitor"}, {"PUR_PRI", "10.25"}});
        core::appendRecord(*item, {{"WS_NUM", "10"}, {"TYPE", "software"}, {"PUR_PRI", ""}});
        core::appendRecord(*item, {{"WS_NUM", "20"}, {"TYPE", "SOFTWARE"}, {"PUR_PRI", "5.50"}});
        core::appendRecord(*item, {{"WS_NUM", "10"}, {"TYPE", "Printer"}, {"PUR_DAT", "20240305"}});
        // The reader is set read-only and given the fixture directory before any table is opened,
        // so d4open looks for its names there.
        code_ = c4::code4initP();
        c4::code4readOnly(code_.get(), 1);
        code_->directory = dir_.string();
    }
    void TearDown() override {
        code_.reset();
        fs::remove_all(dir_);
    }

    // Collects the first 8 characters of TYPE from each record reached, through the relation's
    // query when one is given and straight from the table otherwise, and stops at the first result
    // that is not r4success.
    std::vector<std::string> walk(c4::DATA4* data, c4::RELATE4* relation = nullptr) {
        std::vector<std::string> types;
        auto* type = c4::d4field(data, "type");
        for (int rc = relation ? c4::relate4top(relation) : c4::d4top(data); rc == c4::r4success;
             rc = relation ? c4::relate4skip(relation, 1) : c4::d4skip(data, 1))
            types.push_back(c4::f4str(type).substr(0, 8));
        return types;
    }

    fs::path dir_;
    std::unique_ptr<c4::CODE4> code_;
};

TEST_F(C4Test, WalksInRecordOrderAndInTagOrderAndGivesStoredText) {
    auto* item = c4::d4open(code_.get(), "Item");
    ASSERT_NE(item, nullptr) << code_->errorText;
    EXPECT_EQ(c4::d4recCountDo(item), 4);
    // Each entry keeps its padding, as in "Monitor ", which shows the text is given as stored.
    EXPECT_EQ(walk(item), (std::vector<std::string>{"Monitor ", "software", "SOFTWARE", "Printer "}));

    c4::d4tagSelect(item, c4::d4tag(item, "WS_Num"));
    // In WS_NUM order, key 10 gives records 2 and 4, then key 20 gives records 1 and 3, each pair
    // keeping record order.
    EXPECT_EQ(walk(item), (std::vector<std::string>{"software", "Printer ", "Monitor ", "SOFTWARE"}));

    c4::d4top(item);
    // An empty PUR_PRI comes back as blanks only, and field names match whatever their case.
    EXPECT_EQ(c4::f4str(c4::d4field(item, "Pur_Pri")).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(c4::f4int(c4::d4field(item, "ws_num")), 10);
    c4::d4skip(item, 1);
    EXPECT_EQ(c4::f4str(c4::d4field(item, "PUR_DAT")), "20240305");
    EXPECT_EQ(c4::d4field(item, "NO_SUCH"), nullptr);
    EXPECT_EQ(c4::d4tag(item, "NO_SUCH"), nullptr);
    EXPECT_EQ(c4::d4close(item), c4::r4success);
}

TEST_F(C4Test, SeeksANumericKeyGivenAsText) {
    auto* item = c4::d4open(code_.get(), "ITEM");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(c4::d4seek(item, "20"), c4::r4error) << "no tag selected";
    c4::d4tagSelect(item, c4::d4tag(item, "WS_NUM"));
    ASSERT_EQ(c4::d4seek(item, "20"), c4::r4success);
    // Seeking "20" lands on record 1, the first record with key 20 in tag order.
    EXPECT_EQ(c4::d4recNo(item), 1);
    // "15" has no match, so the reader stops on the next higher key and answers r4after.
    EXPECT_EQ(c4::d4seek(item, "15"), c4::r4after);
    EXPECT_EQ(c4::d4seek(item, "99"), c4::r4eof);
    EXPECT_EQ(c4::d4skip(item, 1), c4::r4eof);
}

TEST_F(C4Test, SeeksANumericKeyWithAPointUnderACommaLocale) {
    test::CommaDecimalLocale comma;
    ASSERT_TRUE(comma.active()) << test::CommaDecimalLocale::missing();
    auto* item = c4::d4open(code_.get(), "ITEM");
    ASSERT_NE(item, nullptr);
    c4::d4tagSelect(item, c4::d4tag(item, "WS_NUM"));
    EXPECT_EQ(c4::d4seek(item, "10.5"), c4::r4after) << "read as 10";
    EXPECT_EQ(c4::d4recNo(item), 1);
    ASSERT_EQ(c4::d4seek(item, "10.00"), c4::r4success);
    // "10.00" matches key 10, whose first record in tag order is record 2.
    EXPECT_EQ(c4::d4recNo(item), 2);
}

TEST_F(C4Test, RelationWalksOnlyTheRecordsItsQueryAccepts) {
    auto* item = c4::d4open(code_.get(), "ITEM");
    c4::d4tagSelect(item, c4::d4tag(item, "WS_NUM"));
    auto* relation = c4::relate4init(item);
    // The query accepts records 2 and 3, whatever the case of their TYPE.
    ASSERT_EQ(c4::relate4querySet(relation, "UPPER(TYPE) = \"SOFTWARE\""), c4::r4success);
    EXPECT_EQ(walk(item, relation), (std::vector<std::string>{"software", "SOFTWARE"}));
    // A seek under the query lands on the first accepted record of that key.
    ASSERT_EQ(c4::d4seek(item, "20"), c4::r4success);
    // Record 1 also has key 20 but fails the query, so the seek lands on record 3.
    EXPECT_EQ(c4::d4recNo(item), 3);
    c4::relate4free(relation, 0);
    // Once the relation is freed, a plain walk reaches all four records again.
    EXPECT_EQ(walk(item).size(), 4u);
}

TEST_F(C4Test, RefusesBadExpressionsAndMissingTables) {
    auto* item = c4::d4open(code_.get(), "ITEM");
    auto* relation = c4::relate4init(item);
    for (const char* bad : {"TYPE = ", "NO_SUCH = 1", "TYPE", "PUR_PRI = \"x\""}) {
        // The error text is cleared before each expression, so each check sees only the text set
        // by that expression.
        code_->errorText.clear();
        EXPECT_EQ(c4::relate4querySet(relation, bad), c4::r4error) << bad;
        EXPECT_FALSE(code_->errorText.empty()) << bad;
    }
    EXPECT_EQ(c4::d4open(code_.get(), "MISSING"), nullptr);
    EXPECT_FALSE(code_->errorText.empty());
}

TEST_F(C4Test, ReadOnlyOpenLeavesTheFileUnchanged) {
    // The file's write time must not change when it is opened, walked and closed in read-only
    // mode.
    const auto before = fs::last_write_time(dir_ / "ITEM.DBF");
    auto* item = c4::d4open(code_.get(), "ITEM");
    walk(item);
    c4::d4close(item);
    EXPECT_EQ(fs::last_write_time(dir_ / "ITEM.DBF"), before);
}

}  // namespace
