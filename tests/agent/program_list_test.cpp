// The program list's columns and the walk that fills it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "agent/program_list.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramList, LineColumns) {
    struct Case {
        std::string name;
        std::uint64_t size;
        std::string directory;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"A.EXE", 5, "C:\\", "A.EXE          5              C:\\\r\n"},
        {"ABCDEFGHIJ.EXE", 12345, "C:\\SUB\\", "ABCDEFGHIJ.EXE 12345          C:\\SUB\\\r\n"},
        {"ABCDEFGHIJK.EXE", 7, "D:\\", "ABCDEFGHIJK.EXE\r\n               7              D:\\\r\n"},
        {"X.COM", 12345678901234ull, "C:\\", "X.COM          12345678901234 C:\\\r\n"},
    };
    for (const auto& c : cases) {
        const std::string line = agent::programListLine(c.name, c.size, c.directory);
        EXPECT_EQ(line, c.expected) << c.name;
        const std::size_t lastLine = line.rfind("\r\n", line.size() - 3);
        const std::size_t start = lastLine == std::string::npos ? 0 : lastLine + 2;
        EXPECT_EQ(line.substr(start + 30, c.directory.size()), c.directory) << "directory at column 31";
    }
}

class ProgramWalk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vk-walk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    void file(const std::string& relative, std::size_t size) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << std::string(size, 'x');
    }
    std::string list() {
        std::ostringstream out;
        agent::listProgramFiles(root, "C:\\", out, [this](const std::string& text) {
            progress.push_back(text);
            return true;
        });
        return out.str();
    }
    fs::path root;
    std::vector<std::string> progress;
};

TEST_F(ProgramWalk, ExeThenComThenSubdirectoriesInNameOrder) {
    file("b.exe", 2);
    file("A.EXE", 1);
    file("C.COM", 3);
    file("readme.txt", 4);
    file(".hidden.exe", 5);
    file("Sub/inner.Exe", 6);
    file("Sub/Deeper/x.com", 7);
    file(".hid/y.exe", 8);
    file("apps/z.exe", 9);
    fs::create_symlink(root / "A.EXE", root / "link.exe");
    fs::create_symlink(root / "Sub", root / "loop");
    ASSERT_EQ(mkfifo((root / "pipe.exe").c_str(), 0600), 0);
    fs::create_directory(root / "dir.exe");

    EXPECT_EQ(list(),
              "A.EXE          1              C:\\\r\n"
              "b.exe          2              C:\\\r\n"
              "C.COM          3              C:\\\r\n"
              "z.exe          9              C:\\apps\\\r\n"
              "inner.Exe      6              C:\\Sub\\\r\n"
              "x.com          7              C:\\Sub\\Deeper\\\r\n");
    ASSERT_EQ(progress.size(), 4u);
    EXPECT_EQ(progress[0], "Now searching...\r\nC:\\apps\\\r\nPlease Wait...");
}

TEST_F(ProgramWalk, NamesAreWrittenInTheTablesCodePage) {
    file("caf\xc3\xa9.exe", 1);
    file("evil\r\nFAKE.EXE", 2);
    EXPECT_EQ(list(),
              "caf\xe9.exe       1              C:\\\r\n"
              "evil??FAKE.EXE 2              C:\\\r\n");
}

// The drive's own folder that cannot be listed is told apart from one without programs: listed as
// empty it would pass at the merge for a disk whose programs have all gone.
TEST_F(ProgramWalk, AFolderThatCannotBeListedSaysWhy) {
    file("plain.txt", 1);
    for (const auto& [path, reason] : std::vector<std::pair<fs::path, std::string>>{
             {root / "none", "No such file or directory"}, {root / "plain.txt", "it is not a folder"}}) {
        std::ostringstream out;
        std::string why;
        EXPECT_EQ(agent::listProgramFiles(path, "C:\\", out, {}, &why), agent::ListingEnd::Unreadable);
        EXPECT_EQ(why, reason);
        EXPECT_EQ(out.str(), "");
    }
}

// An entry's type comes with the directory entry: only a program file (for its size) and a directory
// (for its file system) cost a status call, not each of the thousands of other files on a disk.
TEST_F(ProgramWalk, OnlyProgramFilesAndFoldersCostAStatusCall) {
    for (int i = 0; i < 500; ++i) {
        file("docs/note" + std::to_string(i) + ".txt", 1);
    }
    file("A.EXE", 1);
    file("docs/B.COM", 2);
    const std::uint64_t before = agent::programListStatusCalls();
    EXPECT_EQ(list(),
              "A.EXE          1              C:\\\r\n"
              "B.COM          2              C:\\docs\\\r\n");
    EXPECT_LE(agent::programListStatusCalls() - before, 4u) << "two folders and two programs";
}

}  // namespace

namespace {

// /dev/shm is a file system of its own below /dev on most machines; a walk of /dev must not enter it.
TEST(ProgramWalkBoundary, StaysOnTheFileSystemOfItsRoot) {
    struct stat dev {};
    struct stat shm {};
    if (stat("/dev", &dev) != 0 || stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev ||
        access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no separate, writable /dev/shm here";
    }
    char pattern[] = "/dev/shm/vk-walk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path inside = pattern;
    std::ofstream(inside / "onshm.exe") << "x";
    std::ostringstream out;
    agent::listProgramFiles("/dev", "C:\\", out, {});
    std::ostringstream here;
    agent::listProgramFiles(inside, "C:\\", here, {});
    fs::remove_all(inside);
    EXPECT_EQ(out.str().find("onshm.exe"), std::string::npos);
    EXPECT_NE(here.str().find("onshm.exe"), std::string::npos) << "listed when the walk starts there";
}

}  // namespace
