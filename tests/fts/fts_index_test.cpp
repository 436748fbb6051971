// Entries of the index: creation, numbering, replace and delete, file names, bad files and handles.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/fts/fts.h"
#include "tests/fts/temp_dir.h"

using namespace fts;

namespace {

// The entry numbers a search for `words` finds, in order.
std::vector<int> hits(int handle, const char* words) {
    std::vector<int> out;
    if (FtsSet(handle, words) != 1)
        return out;
    for (int n = FtsNextRec(handle); n > 0; n = FtsNextRec(handle))
        out.push_back(n);
    return out;
}

int createWith(const std::string& name, const std::vector<const char*>& texts) {
    const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
    if (h < 0)
        return h;
    for (const char* text : texts)
        if (FtsAdd(h, text) < 0)
            return -100;
    return h;
}

size_t filesIn(const TempDir& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++n;
    return n;
}

}  // namespace

TEST(FtsEntries, CreateAddsNumberedEntriesThatSurviveClose) {
    TempDir dir;
    const std::string name = dir.file("Tasks.IA");
    const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 0);
    EXPECT_EQ(FtsAdd(h, "printer jammed"), 1);
    EXPECT_EQ(FtsAdd(h, "monitor flickers"), 2);
    EXPECT_EQ(FtsAdd(h, ""), 3);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(FtsClose(h), 0);
    EXPECT_EQ(filesIn(dir), 1u) << "the index is one file at rest";

    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(FtsNumRecs(s), 3);
    EXPECT_EQ(hits(s, "MONITOR"), std::vector<int>{2});
    FtsClose(s);
}

TEST(FtsEntries, ReplaceRewritesOneEntryInPlace) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    ASSERT_GE(FtsClose(createWith(name, {"printer jammed", "monitor flickers", "mouse broken"})), 0);

    const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsReplace(h, "keyboard sticky", 2), 2);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(FtsReplace(h, "too far", 4), FtsErrNoEntry);
    EXPECT_EQ(FtsReplace(h, "nothing", 0), FtsErrArgument);
    EXPECT_EQ(FtsReplace(h, nullptr, 1), FtsErrArgument);
    EXPECT_EQ(FtsClose(h), 0);

    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(s, 0);
    EXPECT_TRUE(hits(s, "MONITOR").empty());
    EXPECT_EQ(hits(s, "KEYBOARD"), std::vector<int>{2});
    EXPECT_EQ(hits(s, "MOUSE"), std::vector<int>{3});
    FtsClose(s);
}

TEST(FtsEntries, DeleteEmptiesTheEntryAndKeepsTheNumbering) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    ASSERT_GE(FtsClose(createWith(name, {"printer jammed", "printer smokes", "printer offline"})), 0);

    const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsDelete(h, 2), 2);
    EXPECT_EQ(FtsDelete(h, 9), FtsErrNoEntry);
    EXPECT_EQ(FtsNumRecs(h), 3);
    EXPECT_EQ(hits(h, "PRINTER"), (std::vector<int>{1, 3}));
    EXPECT_EQ(FtsAdd(h, "printer new"), 4) << "the next entry still takes the next record's number";
    EXPECT_EQ(FtsReplace(h, "printer fixed", 2), 2) << "a deleted entry can be written again";
    EXPECT_EQ(FtsClose(h), 0);

    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    EXPECT_EQ(hits(s, "PRINTER"), (std::vector<int>{1, 2, 3, 4}));
    FtsClose(s);
}

TEST(FtsEntries, NameIsFoundInAnyLetterCase) {
    TempDir dir;
    ASSERT_GE(FtsClose(createWith(dir.file("Tasks.IA"), {"router down"})), 0);

    for (const char* spelling : {"tasks.ia", "TASKS.IA", "Tasks.Ia"}) {
        const int s = FtsOpen(dir.file(spelling).c_str(), FtsModeSearch, 0);
        ASSERT_GE(s, 0) << spelling;
        EXPECT_EQ(hits(s, "ROUTER"), std::vector<int>{1}) << spelling;
        FtsClose(s);
    }

    // Stored paths may use backslashes.
    const std::string backslashed = dir.path().string() + "\\TASKS.ia";
    const int b = FtsOpen(backslashed.c_str(), FtsModeSearch, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(hits(b, "ROUTER"), std::vector<int>{1});
    FtsClose(b);

    // Creating again under another spelling empties the same file instead of making a second one.
    const int h = FtsCreate(dir.file("tasks.ia").c_str(), 128, 1, 1, 3);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsNumRecs(h), 0);
    EXPECT_EQ(FtsAdd(h, "switch down"), 1);
    EXPECT_EQ(FtsClose(h), 0);
    EXPECT_EQ(filesIn(dir), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "Tasks.IA"));
    const int s = FtsOpen(dir.file("TASKS.IA").c_str(), FtsModeSearch, 0);
    EXPECT_TRUE(hits(s, "ROUTER").empty());
    EXPECT_EQ(hits(s, "SWITCH"), std::vector<int>{1});
    FtsClose(s);
}

TEST(FtsEntries, OpenErrorsAreNegativeNumbers) {
    TempDir dir;
    const std::string missing = dir.file("tasks.ia");
    EXPECT_EQ(FtsOpen(missing.c_str(), FtsModeUpdate, 0), FtsErrNoFile);
    EXPECT_EQ(FtsOpen(missing.c_str(), FtsModeSearch, 0), FtsErrNoFile);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "opening never creates the file";
    EXPECT_EQ(FtsOpen(nullptr, FtsModeSearch, 0), FtsErrArgument);
    EXPECT_EQ(FtsOpen(std::string(256, 'a').c_str(), FtsModeSearch, 0), FtsErrArgument);
    EXPECT_EQ(FtsCreate(std::string(256, 'a').c_str(), 128, 3, 1, 1), FtsErrArgument);

    ASSERT_GE(FtsClose(createWith(missing, {"x"})), 0);
    EXPECT_EQ(FtsOpen(missing.c_str(), 7, 0), FtsErrArgument);
}

TEST(FtsEntries, SearchModeRefusesChanges) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    ASSERT_GE(FtsClose(createWith(name, {"printer jammed"})), 0);
    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(FtsAdd(s, "x"), FtsErrReadOnly);
    EXPECT_EQ(FtsReplace(s, "x", 1), FtsErrReadOnly);
    EXPECT_EQ(FtsDelete(s, 1), FtsErrReadOnly);
    EXPECT_EQ(FtsNumRecs(s), 1);
    EXPECT_EQ(FtsClose(s), 0);
}

TEST(FtsEntries, ClosedOrUnknownHandlesAreRefused) {
    TempDir dir;
    const int h = createWith(dir.file("tasks.ia"), {"a"});
    ASSERT_GE(h, 0);
    ASSERT_EQ(FtsClose(h), 0);
    EXPECT_EQ(FtsAdd(h, "b"), FtsErrBadHandle);
    EXPECT_EQ(FtsNumRecs(h), FtsErrBadHandle);
    EXPECT_EQ(FtsNextRec(h), FtsErrBadHandle);
    EXPECT_EQ(FtsClose(h), FtsErrBadHandle);
    EXPECT_EQ(FtsNumRecs(-3), FtsErrBadHandle);

    const int again = FtsOpen(dir.file("tasks.ia").c_str(), FtsModeSearch, 0);
    EXPECT_NE(again, h) << "a handle number is never given out twice";
    FtsClose(again);
}

TEST(FtsEntries, AForeignFileIsReportedAndReplacedByCreate) {
    TempDir dir;
    const std::string name = dir.file("TASKS.IA");
    for (const std::string& content : {std::string("an old index of another program\n"), std::string()}) {
        {
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out << content;
        }
        EXPECT_EQ(FtsOpen(name.c_str(), FtsModeSearch, 0), FtsErrNotIndex) << content.size();
        EXPECT_EQ(FtsOpen(name.c_str(), FtsModeUpdate, 0), FtsErrNotIndex) << content.size();

        const int h = FtsCreate(dir.file("tasks.ia").c_str(), 128, 3, 1, 1);
        ASSERT_GE(h, 0);
        EXPECT_EQ(FtsNumRecs(h), 0);
        EXPECT_EQ(FtsAdd(h, "fresh"), 1);
        EXPECT_EQ(FtsClose(h), 0);
        EXPECT_EQ(filesIn(dir), 1u);
        std::filesystem::remove(name);
    }
}

TEST(FtsEntries, ChangesAreKeptOnlyOnClose) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    ASSERT_GE(FtsClose(createWith(name, {"one"})), 0);

    const int h = FtsOpen(name.c_str(), FtsModeUpdate, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsAdd(h, "two"), 2);
    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(FtsNumRecs(s), 1) << "a search sees no half-done update";
    FtsClose(s);
    EXPECT_EQ(FtsClose(h), 0);

    const int s2 = FtsOpen(name.c_str(), FtsModeSearch, 0);
    EXPECT_EQ(FtsNumRecs(s2), 2);
    FtsClose(s2);
}

TEST(FtsEntries, ADamagedIndexGivesErrorNumbersNotACrash) {
    TempDir dir;
    const std::string name = dir.file("tasks.ia");
    {
        const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
        for (int i = 0; i < 200; ++i)
            FtsAdd(h, "printer jammed again and again in room twelve");
        ASSERT_EQ(FtsClose(h), 0);
    }
    {
        // Scribble over everything after the file header.
        std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0, std::ios::end);
        const auto size = static_cast<long>(f.tellp());
        f.seekp(100);
        for (long i = 100; i < size; ++i)
            f.put(static_cast<char>(i * 7));
    }
    const int s = FtsOpen(name.c_str(), FtsModeSearch, 0);
    if (s >= 0) {
        const int set = FtsSet(s, "PRINTER");
        EXPECT_TRUE(set == 0 || set == 1 || set == FtsErrNotIndex || set == FtsErrIo) << set;
        const int n = FtsNumRecs(s);
        EXPECT_TRUE(n >= 0 || n == FtsErrNotIndex || n == FtsErrIo) << n;
        FtsClose(s);
    } else {
        EXPECT_TRUE(s == FtsErrNotIndex || s == FtsErrIo) << s;
    }
    // A rebuild starts over on a sound file.
    const int h = FtsCreate(name.c_str(), 128, 3, 1, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FtsAdd(h, "fresh"), 1);
    EXPECT_EQ(FtsClose(h), 0);
}
