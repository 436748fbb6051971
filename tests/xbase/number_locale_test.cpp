// Numbers written into expressions, keys and fields, and read back from them, under a comma-decimal
// locale: the engine writes and reads "." whatever the user's settings say.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/xbase/cdx_index_set.h"
#include "platform/xbase/quoting.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/support/comma_locale.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

class NumberLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CdxIndexSet::registerFactory();
        setDeleted(true);
        dir_ = fs::temp_directory_path() / ("vk_numloc_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_TRUE(locale_.active()) << test::CommaDecimalLocale::missing();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // AMOUNT N(12,2), CODE C(10), BIG N(20); tags on AMOUNT and CODE.
    std::unique_ptr<Table> makeTable() {
        TableSpec spec{
            "AMOUNTS.DBF", {{"AMOUNT", 'N', 12, 2}, {"CODE", 'C', 10, 0}, {"BIG", 'N', 20, 0}}, {}};
        auto t = CdxIndexSet::createTable((dir_ / "AMOUNTS.DBF").string(), spec);
        const struct {
            double amount;
            const char* code;
        } rows[] = {{120, "120"}, {2148.5, "99.5"}, {99.5, "2148"}, {2148, "x"}};
        for (const auto& r : rows) {
            t->appendBlank();
            t->putNumber(0, r.amount);
            t->putString(1, r.code);
            t->flush();
        }
        EXPECT_TRUE(CdxIndexSet::createIndex(
            *t, {{"AMOUNT", "AMOUNT", "", false, false}, {"CODE", "CODE", "", false, false}}));
        return t;
    }

    test::CommaDecimalLocale locale_;
    fs::path dir_;
};

TEST_F(NumberLocaleTest, LiteralsUseAPointWhateverTheLocale) {
    const std::pair<double, const char*> cases[] = {
        {120, "120"}, {99.5, "99.5"}, {-3.25, "-3.25"}, {0.000001, "0.000001"}, {1e15, "1000000000000000"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(numberLiteral(n), text) << n;
}

TEST_F(NumberLocaleTest, QueriesSeeksAndFieldsReadAndWriteAPoint) {
    auto t = makeTable();
    CdxIndexSet& set = dynamic_cast<CdxIndexSet&>(*t->indexSet());

    // A query built from a value, as the forms build theirs.
    t->setQuery("AMOUNT = " + numberLiteral(2148.5) + " .OR. AMOUNT = " + numberLiteral(120));
    EXPECT_EQ(t->queryCount(), 2u);
    EXPECT_TRUE(t->inQuery(1));
    EXPECT_TRUE(t->inQuery(2));
    t->clearQuery();

    // A numeric key given as text, and a number sought in a character tag.
    EXPECT_EQ(set.seek("AMOUNT", Value::string("2148.50")), 2u);
    EXPECT_EQ(set.seek("AMOUNT", Value::string("99.5")), 3u);
    EXPECT_EQ(set.seek("CODE", Value::number(99.5)), 2u);

    // A number too large for the digit-by-digit writer, and the expression functions on numbers.
    t->goTo(4);
    t->putNumber(2, 1.5e18);
    t->flush();
    EXPECT_EQ(t->raw(2), " 1500000000000000000");
    EXPECT_EQ(t->getNumber(2), 1.5e18);
    const Expression str = t->compile("STR(AMOUNT, 8, 1) + STR(VAL(\"2148.50\"), 8, 2)");
    t->goTo(2);
    EXPECT_EQ(str.evaluate(t->currentView()).text, "  2148.5 2148.50");
}

}  // namespace
