// Searching and verifying: letter case, word rules, and words that look like query syntax.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fts/fts.h"
#include "tests/fts/temp_dir.h"

using namespace fts;

namespace {

class FtsSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const int h = FtsCreate(dir_.file("tasks.ia").c_str(), 128, 3, 1, 1);
        ASSERT_GE(h, 0);
        for (const char* text : kEntries)
            ASSERT_GT(FtsAdd(h, text), 0);
        ASSERT_EQ(FtsClose(h), 0);
        handle_ = FtsOpen(dir_.file("tasks.ia").c_str(), FtsModeSearch, 0);
        ASSERT_GE(handle_, 0);
    }
    void TearDown() override { FtsClose(handle_); }

    std::vector<int> hits(const char* words) {
        std::vector<int> out;
        if (FtsSet(handle_, words) != 1)
            return out;
        for (int n = FtsNextRec(handle_); n > 0; n = FtsNextRec(handle_))
            out.push_back(n);
        return out;
    }

    static constexpr const char* kEntries[] = {
        "Printer jammed in room 12 ",              // 1
        "LASER PRINTER needs toner",               // 2
        "E-mail dead after the upgrade",           // 3
        "Do NOT reboot the server OR the router",  // 4
        "Café machine \"broken\" again",           // 5
    };
    TempDir dir_;
    int handle_ = -1;
};

TEST_F(FtsSearch, MatchingIgnoresLetterCase) {
    EXPECT_EQ(hits("PRINTER"), (std::vector<int>{1, 2}));
    EXPECT_EQ(hits("printer"), (std::vector<int>{1, 2}));
    EXPECT_EQ(hits("  PrInTeR  TONER"), (std::vector<int>{2})) << "every word must occur";
    EXPECT_EQ(hits("CAFÉ"), (std::vector<int>{5})) << "letters beyond ASCII fold too";
}

TEST_F(FtsSearch, WordRules) {
    EXPECT_EQ(hits("PRINT"), std::vector<int>{}) << "whole words only";
    EXPECT_EQ(hits("PRINT*"), (std::vector<int>{1, 2})) << "a trailing star matches as a prefix";
    EXPECT_EQ(hits("E-MAIL"), (std::vector<int>{3}));
    EXPECT_EQ(hits("12"), (std::vector<int>{1}));
}

TEST_F(FtsSearch, NextRecEndsWithZeroAndSetWithoutWordsSetsNothing) {
    ASSERT_EQ(FtsSet(handle_, "TONER"), 1);
    EXPECT_EQ(FtsNextRec(handle_), 2);
    EXPECT_EQ(FtsNextRec(handle_), 0);
    EXPECT_EQ(FtsNextRec(handle_), 0);

    for (const char* nothing : {"", "   ", "--- ***", "\"\""}) {
        EXPECT_EQ(FtsSet(handle_, nothing), 0) << '[' << nothing << ']';
        EXPECT_EQ(FtsNextRec(handle_), 0);
    }
    EXPECT_EQ(FtsSet(handle_, nullptr), FtsErrArgument);
}

// Hits taken many at a time come out as FtsNextRec gives them one by one, and the two mix.
TEST_F(FtsSearch, HitsAreHandedOutInPiecesOfAnySize) {
    for (const int capacity : {1, 2, 3, 100}) {
        ASSERT_EQ(FtsSet(handle_, "PRINT*"), 1);
        EXPECT_EQ(FtsHitsLeft(handle_), 2) << capacity;
        std::vector<int> out;
        std::vector<int> piece(size_t(capacity), -1);
        for (int got; (got = FtsNextRecs(handle_, piece.data(), capacity)) > 0;) {
            EXPECT_LE(got, capacity);
            out.insert(out.end(), piece.begin(), piece.begin() + got);
        }
        EXPECT_EQ(out, (std::vector<int>{1, 2})) << capacity;
        EXPECT_EQ(FtsHitsLeft(handle_), 0);
    }
    ASSERT_EQ(FtsSet(handle_, "PRINT*"), 1);
    EXPECT_EQ(FtsNextRec(handle_), 1);
    EXPECT_EQ(FtsHitsLeft(handle_), 1);
    int rest[4] = {};
    EXPECT_EQ(FtsNextRecs(handle_, rest, 4), 1);
    EXPECT_EQ(rest[0], 2);
    EXPECT_EQ(FtsNextRec(handle_), 0);

    EXPECT_EQ(FtsSet(handle_, "KEYBOARD"), 1);
    EXPECT_EQ(FtsNextRecs(handle_, rest, 4), 0);
    EXPECT_EQ(FtsNextRecs(handle_, nullptr, 0), 0);
    EXPECT_EQ(FtsNextRecs(handle_, nullptr, 4), FtsErrArgument);
    EXPECT_EQ(FtsNextRecs(handle_, rest, -1), FtsErrArgument);
    EXPECT_EQ(FtsNextRecs(-5, rest, 4), FtsErrBadHandle);
    EXPECT_EQ(FtsHitsLeft(-5), FtsErrBadHandle);
}

// Hits taken from the end come out highest first; taken from both ends, each comes once.
TEST_F(FtsSearch, HitsAreHandedOutFromTheEndAsWell) {
    int piece[4] = {};
    ASSERT_EQ(FtsSet(handle_, "PRINT*"), 1);
    EXPECT_EQ(FtsLastRecs(handle_, piece, 4), 2);
    EXPECT_EQ(piece[0], 2);
    EXPECT_EQ(piece[1], 1);
    EXPECT_EQ(FtsHitsLeft(handle_), 0);
    EXPECT_EQ(FtsLastRecs(handle_, piece, 4), 0);

    ASSERT_EQ(FtsSet(handle_, "PRINT*"), 1);
    EXPECT_EQ(FtsLastRecs(handle_, piece, 1), 1);
    EXPECT_EQ(piece[0], 2);
    EXPECT_EQ(FtsHitsLeft(handle_), 1);
    EXPECT_EQ(FtsNextRec(handle_), 1);
    EXPECT_EQ(FtsNextRec(handle_), 0);
    EXPECT_EQ(FtsLastRecs(handle_, piece, 4), 0);

    EXPECT_EQ(FtsLastRecs(handle_, nullptr, 4), FtsErrArgument);
    EXPECT_EQ(FtsLastRecs(handle_, piece, -1), FtsErrArgument);
    EXPECT_EQ(FtsLastRecs(-5, piece, 4), FtsErrBadHandle);
}

TEST_F(FtsSearch, TypedWordsNeverActAsQuerySyntax) {
    // Words of the query language are looked for as plain words.
    EXPECT_EQ(hits("NOT"), (std::vector<int>{4}));
    EXPECT_EQ(hits("OR ROUTER"), (std::vector<int>{4}));
    EXPECT_EQ(hits("PRINTER NOT TONER"), std::vector<int>{});
    EXPECT_EQ(hits("\"BROKEN\""), (std::vector<int>{5}));
    // Characters that would be syntax errors are harmless.
    for (const char* words : {"body:PRINTER", "(PRINTER", "PRINTER)", "NEAR(PRINTER TONER)", "^PRINTER",
                              "\"PRINTER", "PRINTER + TONER", "'; DROP TABLE entries; --"}) {
        EXPECT_GE(FtsSet(handle_, words), 0) << words;
    }
    EXPECT_EQ(hits("PRINTER"), (std::vector<int>{1, 2})) << "the index is intact";
}

TEST_F(FtsSearch, VerifyModes) {
    struct Case {
        const char* text;
        const char* words;
        int mode;
        int expected;
    };
    const Case cases[] = {
        {"PRINTER JAMMED IN ROOM 12", " PRINTER  JAMMED", FtsVerifyAllWords, 1},
        {"printer jammed in room 12", " PRINTER  JAMMED", FtsVerifyWordGroup, 1},
        {"PRINTER JAMMED", "PRINTER TONER", FtsVerifyAllWords, 0},
        {"PRINTER JAMMED", "PRINTER TONER", FtsVerifyWordGroup, 0},
        {"PRINTER JAMMED", "TONER PRINTER", FtsVerifyAnyWord, 1},
        {"PRINTER JAMMED", "TONER MOUSE", FtsVerifyAnyWord, 0},
        {"THE PRINTER JAMMED", "PRINTER JAMMED", FtsVerifyPhrase, 1},
        {"JAMMED THE PRINTER", "PRINTER JAMMED", FtsVerifyPhrase, 0},
        {"ANYTHING", "   ", FtsVerifyAllWords, 0},
        {"", "PRINTER", FtsVerifyAllWords, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FtsVerify(handle_, c.text, c.words, c.mode), c.expected) << c.text << " / " << c.words;

    EXPECT_EQ(FtsVerify(handle_, "X", "X", 0), FtsErrArgument);
    EXPECT_EQ(FtsVerify(handle_, "X", "X", 5), FtsErrArgument);
    EXPECT_EQ(FtsVerify(handle_, nullptr, "X", 3), FtsErrArgument);
    EXPECT_EQ(FtsVerify(-5, "X", "X", 3), FtsErrBadHandle);
}

TEST_F(FtsSearch, DeletedEntriesAreNotFound) {
    FtsClose(handle_);
    const int h = FtsOpen(dir_.file("tasks.ia").c_str(), FtsModeUpdate, 0);
    ASSERT_GE(h, 0);
    EXPECT_GT(FtsDelete(h, 1), 0);
    EXPECT_EQ(FtsClose(h), 0);
    handle_ = FtsOpen(dir_.file("tasks.ia").c_str(), FtsModeSearch, 0);
    EXPECT_EQ(hits("PRINTER"), (std::vector<int>{2}));
}

}  // namespace
