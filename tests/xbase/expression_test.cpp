#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "platform/xbase/error.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"
#include "tests/xbase/test_dir.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts heap allocations while enabled, to prove evaluation does not allocate.
static std::atomic<bool> gCountAllocations{false};
static std::atomic<long> gAllocations{0};

void* operator new(std::size_t n) {
    if (gCountAllocations)
        ++gAllocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
// The nothrow forms too (the library's temporary buffers use them): otherwise they come from the
// runtime's own allocator and are freed by the delete above, a mismatch a sanitizer build reports.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (gCountAllocations)
        ++gAllocations;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace xbase {
namespace {

class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = Table::create(dir_.file("EXPR.DBF"), test::sampleSpec("EXPR.DBF"));
        table_->appendBlank();
        table_->putString(0, "Smith  ");
        table_->putNumber(1, 150);
        table_->putNumber(2, 12.5);
        table_->putDate(3, *Date::fromYmd(1999, 12, 31));
        table_->putLogical(4, true);
        table_->flush();
    }

    std::string eval(const std::string& text) {
        Expression e = table_->compile(text);
        ValueRef v = e.evaluate(table_->currentView());
        switch (v.type) {
            case Type::Character:
                return "C:" + std::string(v.text);
            case Type::Numeric: {
                char buf[64];
                std::snprintf(buf, sizeof buf, "N:%g", v.number);
                return buf;
            }
            case Type::Date:
                return "D:" + v.date.dtos();
            case Type::Logical:
                return v.logical ? "L:T" : "L:F";
        }
        return "?";
    }

    test::TestDir dir_;
    std::unique_ptr<Table> table_;
};

TEST_F(ExpressionTest, EvaluatesTheLanguage) {
    setExact(true);
    const std::pair<const char*, const char*> cases[] = {
        {"name", "C:Smith               "},
        {"UPPER(Name) = \"SMITH\"", "L:T"},
        {"NAME = 'Smith'", "L:T"},
        {"NAME = [Smi]", "L:F"},       // Exact on
        {"NAME == \"Smith\"", "L:F"},  // == compares every byte
        {"TRIM(NAME) == \"Smith\"", "L:T"},
        {"LOWER(LEFT(NAME,3)) + RIGHT(\"xyz\",2)", "C:smiyz"},
        {"SUBSTR(NAME,2,3)", "C:mit"},
        {"SUBS(NAME,4)", "C:th               "},
        {"LTRIM(\"  a \") + \"|\"", "C:a |"},
        {"ALLTRIM(\"  a \") + \"|\"", "C:a|"},
        {"\"mit\" $ NAME", "L:T"},
        {"LEN(TRIM(NAME))", "N:5"},
        {"WS_NUM * 2 + PRICE / 5 - 1", "N:301.5"},
        {"-WS_NUM", "N:-150"},
        {"(WS_NUM >= 100) .AND. (WS_NUM <= 200)", "L:T"},
        {"WS_NUM # 150 .OR. WS_NUM != 150 .OR. WS_NUM <> 150", "L:F"},
        {"not FT or WS_NUM < 10", "L:F"},
        {"!FT", "L:F"},
        {".NOT. .F. .AND. .T.", "L:T"},
        {"STR(WS_NUM,6)", "C:   150"},
        {"STR(PRICE,8,2)", "C:   12.50"},
        {"STR(PRICE)", "C:        13"},
        {"STR(123456,3)", "C:***"},
        {"STR(-2.5) + STR(1.005,5,2)", "C:        -3 1.01"},
        {"VAL(\"12.5\") + 1", "N:13.5"},
        {"DTOS(REQDATE)", "C:19991231"},
        {"DTOC(REQDATE)", "C:12/31/99"},
        {"REQDATE = CTOD(\"12/31/99\")", "L:T"},
        {"REQDATE + 1", "D:20000101"},
        {"CTOD(\"01/01/2000\") - REQDATE", "N:1"},
        {"YEAR(REQDATE) * 100 + MONTH(REQDATE)", "N:199912"},
        {"DAY(REQDATE)", "N:31"},
        {"EMPTY(CTOD(\"\")) .AND. EMPTY(\"  \") .AND. EMPTY(0) .AND. !EMPTY(NAME)", "L:T"},
        {"IIF(FT, \"yes\", \"no \")", "C:yes"},
        {"DELETED()", "L:F"},
        {"RECNO()", "N:1"},
        {"YEAR(DATE()) > 2000", "L:T"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(eval(text), expected) << text;
}

TEST_F(ExpressionTest, CenturyDecidesDtoc) {
    setCentury(true);
    EXPECT_EQ(eval("DTOC(REQDATE)"), "C:12/31/1999");
    EXPECT_EQ(eval("REQDATE = CTOD(\"12/31/1999\")"), "L:T");
    setCentury(false);
    EXPECT_EQ(eval("DTOC(REQDATE)"), "C:12/31/99");
}

TEST_F(ExpressionTest, ExactSettingDecidesStringEquality) {
    const std::tuple<const char*, bool, bool> cases[] = {
        // expression, with Exact off, with Exact on
        {"NAME = \"Smi\"", true, false},    {"NAME = \"Smith\"", true, true},
        {"NAME = \"\"", true, false},       {"\"AB\" = \"ABC\"", false, false},
        {"\"AB \" = \"AB\"", true, true},   {"\"ABC\" >= \"AB\"", true, true},
        {"\"ABC\" <= \"AB\"", true, false}, {"\"AB\" < \"ABC\"", true, true},
    };
    for (const auto& [text, off, on] : cases) {
        setExact(false);
        EXPECT_EQ(eval(text), off ? "L:T" : "L:F") << text << " (Exact off)";
        setExact(true);
        EXPECT_EQ(eval(text), on ? "L:T" : "L:F") << text << " (Exact on)";
    }
}

TEST_F(ExpressionTest, WidthsOfKeyExpressions) {
    const std::tuple<const char*, Type, int> cases[] = {
        {"UPPER(NAME)", Type::Character, 20},
        {"DTOS(REQDATE)", Type::Character, 8},
        {"SUBSTR(NAME,1,3)", Type::Character, 3},
        {"LEFT(NAME,4) + DTOS(REQDATE)", Type::Character, 12},
        {"STR(WS_NUM,6)", Type::Character, 6},
        {"WS_NUM", Type::Numeric, 6},
        {"REQDATE", Type::Date, 8},
        {"FT", Type::Logical, 1},
    };
    for (const auto& [text, type, width] : cases) {
        Expression e = table_->compile(text);
        EXPECT_EQ(e.type(), type) << text;
        EXPECT_EQ(e.width(), width) << text;
    }
}

TEST_F(ExpressionTest, InvalidExpressionsNameThemselves) {
    const char* bad[] = {
        "",
        "NAME =",
        "NOSUCH = 1",
        "UPPER(NAME",
        "NAME = 1",
        "WS_NUM + \"a\"",
        "\"open",
        "FOO(1)",
        "NOTE = \"x\"",
        ".X.",
        "SUBSTR(NAME)",
        "FT > .T.",
        "NAME .AND. FT",
        "1 2",
        "@",
        "(((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
        "((((1",
    };
    for (const char* text : bad) {
        try {
            table_->compile(text);
            ADD_FAILURE() << "compiled: " << text;
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.expression(), text);
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos);
        }
    }
    Expression notCondition = table_->compile("NAME");
    EXPECT_THROW(notCondition.isTrue(table_->currentView()), ExpressionError);
}

// Runs `body` on a thread with a 256 KB stack: recursion that grows with an expression's length
// overflows it long before the chains below end.
void onSmallStack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

std::string joined(int terms, const std::string& join, const std::function<std::string(int)>& term) {
    std::string text;
    for (int i = 0; i < terms; ++i)
        text += (i ? join : std::string()) + term(i);
    return text;
}

TEST_F(ExpressionTest, ChainsOfAnyLengthDoNotNest) {
    const int n = 20000;
    // Only the last term holds for record 1, so every term is evaluated.
    const std::string anyOf =
        joined(n, " .OR. ", [&](int i) { return "RECNO() = " + std::to_string(n - i); });
    const std::string noneOf =
        joined(n, " .OR. ", [](int i) { return "RECNO() = " + std::to_string(i + 2); });
    const std::string allOf =
        joined(n, " .AND. ", [](int i) { return "RECNO() < " + std::to_string(i + 2); });
    std::vector<std::pair<Expression, bool>> conditions;
    for (const auto& [text, holds] : {std::pair{&anyOf, true}, {&noneOf, false}, {&allOf, true}})
        conditions.emplace_back(table_->compile(*text), holds);
    // Evaluated and destroyed where a recursion per term would overflow the stack.
    onSmallStack([&] {
        for (const auto& [condition, holds] : conditions)
            EXPECT_EQ(condition.isTrue(table_->currentView()), holds) << condition.text().substr(0, 40);
        conditions.clear();
    });
    table_->setQuery(anyOf);
    EXPECT_EQ(table_->queryCount(), 1u);
}

TEST_F(ExpressionTest, NestingIsBoundedWithAnError) {
    const std::string parens = std::string(300, '(') + "WS_NUM = 1" + std::string(300, ')');
    const std::string sum = joined(5000, " + ", [](int) { return std::string("WS_NUM"); }) + " = 0";
    const std::string nots = joined(300, " ", [](int) { return std::string(".NOT."); }) + " FT";
    for (const std::string& text : {parens, sum, nots}) {
        try {
            table_->compile(text);
            ADD_FAILURE() << "compiled: " << text.substr(0, 40);
        } catch (const ExpressionError& e) {
            EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
        }
    }
    // Short of the bounds, the same shapes work.
    EXPECT_EQ(eval(joined(200, " + ", [](int) { return std::string("WS_NUM"); })), "N:30000");
    EXPECT_EQ(eval("((((((WS_NUM = 150))))))"), "L:T");
}

TEST_F(ExpressionTest, EvaluationDoesNotAllocate) {
    Expression e = table_->compile(
        "UPPER(NAME) = \"SMITH\" .AND. REQDATE > CTOD(\"\") .AND. STR(WS_NUM,6) + DTOS(REQDATE) <> \"x\" "
        ".AND. "
        "SUBSTR(LOWER(NAME),1,2) $ \"xsmy\"");
    RecordView view = table_->currentView();
    EXPECT_TRUE(e.isTrue(view));  // warm-up fills the buffers
    gAllocations = 0;
    gCountAllocations = true;
    bool all = true;
    for (int i = 0; i < 1000; ++i)
        all = all && e.isTrue(view);
    gCountAllocations = false;
    EXPECT_TRUE(all);
    EXPECT_EQ(gAllocations.load(), 0);
}

}  // namespace
}  // namespace xbase
