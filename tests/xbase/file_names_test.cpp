// Names resolved without regard to letter case: what is found, and what it costs in directory
// listings on folders of many files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"
#include "test_dir.h"

extern char** environ;

namespace xbase {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// Creates the file from a process of its own, as another user of the folder would.
void touchFromAnotherProcess(const fs::path& p) {
    const std::string file = p.string();
    char* argv[] = {const_cast<char*>("touch"), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "touch", nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The folder last changed an hour ago, as a data directory between changes is.
void settle(const fs::path& dir) {
    const auto hourAgo = std::chrono::system_clock::now() - std::chrono::hours(1);
    const timespec when{std::chrono::system_clock::to_time_t(hourAgo), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TableSpec plainSpec(const std::string& fileName) {
    return TableSpec{fileName, {{"NAME", 'C', 10, 0}, {"COUNT", 'N', 5, 0}}, {}};
}

TEST(FileNames, CompanionFilesAreFoundInAnyLetterCase) {
    struct Case {
        const char* table;
        std::vector<const char*> onDisk;
        const char* expected;
    };
    const Case cases[] = {
        {"new.dbf", {"new.FPT"}, "new.FPT"},
        {"NEW.DBF", {"new.fpt"}, "new.fpt"},
        {"Mixed.dbf", {"MIXED.FPT"}, "MIXED.FPT"},
        {"Odd.dbf", {"oDD.fPt"}, "oDD.fPt"},     // in no usual spelling: found in the listing
        {"x.dbf", {"X.FPT", "x.fpt"}, "x.fpt"},  // the table's own spelling wins
        {"gone.dbf", {}, "gone.fpt"},
        {"GONE.DBF", {"other.fpt"}, "GONE.FPT"},
    };
    for (const Case& c : cases) {
        test::TestDir dir;
        touch(dir.path() / c.table);
        for (const char* name : c.onDisk)
            touch(dir.path() / name);
        EXPECT_EQ(companionFile(dir.path() / c.table, "FPT"), dir.path() / c.expected) << c.table;
    }
}

TEST(FileNames, TablesCopiedInAnotherLetterCaseOpenWithTheirMemos) {
    test::TestDir dir;
    fs::create_directory(dir.path() / "Sub");
    Table::create((dir.path() / "Sub" / "notes.dbf").string(), test::sampleSpec("NOTES.DBF"))->close();
    fs::rename(dir.path() / "Sub" / "notes.dbf", dir.path() / "Sub" / "Notes.Dbf");
    fs::rename(dir.path() / "Sub" / "notes.fpt", dir.path() / "Sub" / "NoTeS.fPt");
    auto t = Table::open(dir.path().string() + "\\SUB\\NOTES.DBF");
    EXPECT_EQ(t->path(), dir.path() / "Sub" / "Notes.Dbf");
    EXPECT_EQ(t->memoPath(), dir.path() / "Sub" / "NoTeS.fPt");
}

// Looking again and again for names a settled folder lacks costs the same on a folder of ten files as
// on one of a thousand: one listing, then a stat of the folder each time.
TEST(FileNames, AbsentNamesInASettledFolderAreNotListedAgain) {
    for (const int others : {10, 1000}) {
        test::TestDir dir;
        for (int i = 0; i < others; ++i)
            touch(dir.path() / ("HW" + std::to_string(i) + ".dbf"));
        Table::create(dir.file("Plain.dbf"), plainSpec("PLAIN.DBF"))->close();
        settle(dir.path());
        const uint64_t before = directoryListings();
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(companionFile(dir.path() / "Plain.dbf", "CDX"), dir.path() / "Plain.cdx");
            EXPECT_FALSE(fileExists(dir.file("missing.dbf")));
            Table::open(dir.file("PLAIN.DBF"))->close();
        }
        EXPECT_LE(directoryListings() - before, 1u) << others << " other files";
    }
}

TEST(FileNames, CreatingATableListsTheFolderOnce) {
    test::TestDir dir;
    for (int i = 0; i < 50; ++i)
        touch(dir.path() / ("FI" + std::to_string(i) + ".txt"));
    const uint64_t before = directoryListings();
    for (int i = 0; i < 5; ++i)
        Table::create(dir.file("HW" + std::to_string(i) + ".dbf"), plainSpec("HW.DBF"))->close();
    EXPECT_LE(directoryListings() - before, 5u);
}

// A kept listing never hides a file that appears later, whoever creates it: the folder's change
// moves its stamp. A folder that changed just before its listing is listed afresh every time.
TEST(FileNames, FilesCreatedByAnotherProcessAreFoundByTheNextLookup) {
    test::TestDir dir;
    touch(dir.path() / "T.dbf");
    settle(dir.path());
    EXPECT_EQ(companionFile(dir.path() / "T.dbf", "CDX"), dir.path() / "T.cdx");
    touchFromAnotherProcess(dir.path() / "t.Cdx");
    EXPECT_EQ(companionFile(dir.path() / "T.dbf", "CDX"), dir.path() / "t.Cdx");

    // the folder has just changed: this listing is not kept
    EXPECT_FALSE(fileExists(dir.file("OTHER.DBF")));
    touchFromAnotherProcess(dir.path() / "oThEr.DbF");
    EXPECT_TRUE(fileExists(dir.file("OTHER.DBF")));
    EXPECT_EQ(resolvePath(dir.file("other.dbf")), dir.path() / "oThEr.DbF");

    // the same in a subfolder named in another letter case
    fs::create_directory(dir.path() / "Data");
    settle(dir.path() / "Data");
    settle(dir.path());
    EXPECT_EQ(resolvePath(dir.path().string() + "/DATA/Hw1.Dbf"), dir.path() / "Data" / "Hw1.Dbf");
    touchFromAnotherProcess(dir.path() / "Data" / "hW1.dBF");
    EXPECT_EQ(resolvePath(dir.path().string() + "/DATA/Hw1.Dbf"), dir.path() / "Data" / "hW1.dBF");
}

}  // namespace
}  // namespace xbase
