// The audit run: drive walk, result names, hardware record, captured files and the program list.

// Case tables leave trailing members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "agent/result_files.h"
#include "core/new_data_directory.h"
#include "tests/agent/agent_fixture.h"

namespace {

using agent::Variant;
using agent_test::AgentTest;
using agent_test::fixedDrive;
namespace fs = std::filesystem;

// Reads a field of the table's current record as text, looking it up by name through requireField;
// DriveWalk compares this text with "" for fields the run never wrote.
std::string field(xbase::Table& table, const char* name) {
    return table.getString(table.requireField(name));
}

// Tells a field never written apart from one written with "0": DriveWalk expects DRIVE_D as "0"
// and not blank in its first case, but DRIVE_E as "" and blank.
bool blank(xbase::Table& table, const char* name) {
    return table.isBlank(table.requireField(name));
}

// The media list holds the media type codes the fake reports for the drive; passing works=false
// makes the media query fail, which the "cannot ask" cases use.
FakeDrive removableDrive(const std::string& root, std::vector<std::uint32_t> media, bool works = true) {
    FakeDrive drive;
    drive.root = root;
    drive.type = win::DriveType::Removable;
    drive.media = std::move(media);
    drive.mediaWorks = works;
    return drive;
}

// A drive of any type with no sizes set, for the unknown, no-root-directory, CD-ROM and remote
// cases.
FakeDrive drive(const std::string& root, win::DriveType type) {
    FakeDrive d;
    d.root = root;
    d.type = type;
    return d;
}

// Both variants run as workstation 5 and must write HW5.dbf with exactly one record; only EXP_MEM
// and MOUSE_VER differ between them, EXP_MEM being blank for nodescan alone.
TEST_F(AgentTest, FixedFieldsAndStamps) {
    for (const Variant variant : {Variant::Roamscan, Variant::Nodescan}) {
        const bool nt = variant == Variant::Nodescan;
        SCOPED_TRACE(nt ? "nodescan" : "roamscan");
        // QUIET is on the line and nothing fails, so no message may be shown.
        ASSERT_EQ(run(variant, "VKA=5 QUIET"), 0);
        EXPECT_TRUE(messages.shown.empty());
        auto hw = hardwareTable("HW5.dbf");
        ASSERT_EQ(hw->physicalCount(), 1u);
        EXPECT_EQ(field(*hw, "FPU"), "Internal");
        EXPECT_EQ(field(*hw, "DOS_MEM"), "640");
        EXPECT_EQ(field(*hw, "FRE_MEM"), "640");
        EXPECT_EQ(blank(*hw, "EXP_MEM"), nt);
        EXPECT_EQ(field(*hw, "MOUSE_VER"), nt ? "NT" : "Win 95");
        // 2,500,000 bytes is 2.5 million, and half to even gives 2; 1,500,000 is 1.5 million and
        // rounds up to 2.
        EXPECT_EQ(field(*hw, "DRIVE_C"), "2") << "2,500,000 bytes: halves to even";
        EXPECT_EQ(field(*hw, "FREE_C"), "2") << "1,500,000 bytes";
        EXPECT_TRUE(blank(*hw, "DRIVE_D"));
        EXPECT_EQ(field(*hw, "AUDIT_DATE"), "20010205");
        EXPECT_EQ(field(*hw, "AUDIT_TIME"), "17:05:09") << "24-hour, nothing lost in 8 characters";
        // A byte-for-byte copy of the template with one record added.
        const std::string copy = readFile(dataDirectory() / "HW5.dbf");
        const std::string original = readFile(agentDirectory() / "DEVPROBE.DBF");
        // A dBASE header takes the first 32 bytes and carries the record count, so the comparison
        // starts after it, where the field descriptors begin.
        EXPECT_EQ(copy.substr(32, 200), original.substr(32, 200)) << "same field descriptors";
    }
}

TEST_F(AgentTest, DriveWalk) {
    // One machine per case: driveA and driveB are the expected diskette texts, and each pair in
    // sizes names a field with its expected text.
    struct Case {
        const char* why;
        Variant variant;
        std::vector<FakeDrive> machine;
        std::string driveA, driveB;
        std::vector<std::pair<const char*, std::string>> sizes;  // "" = not written
    };
    constexpr auto removable = win::DriveType::Removable;
    const std::vector<Case> cases{
        {"fixed C and F: D written as 0, E not written",
         Variant::Nodescan,
         {fixedDrive("C:\\", 3'500'000, 500'001), fixedDrive("F:\\", 9'000'000, 1'000'000)},
         "",
         "",
         {{"DRIVE_C", "4"},
          {"FREE_C", "1"},
          {"DRIVE_D", "0"},
          {"FREE_D", "0"},
          {"DRIVE_E", ""},
          {"FREE_E", ""}}},
        {"three fixed drives",
         Variant::Roamscan,
         {fixedDrive("C:\\", 1'000'000, 0), fixedDrive("D:\\", 2'000'000, 1'000'000),
          fixedDrive("E:\\", 3'000'000, 2'000'000)},
         "",
         "",
         {{"DRIVE_C", "1"},
          {"FREE_C", "0"},
          {"DRIVE_D", "2"},
          {"FREE_D", "1"},
          {"DRIVE_E", "3"},
          {"FREE_E", "2"}}},
        {"diskettes by media type",
         Variant::Nodescan,
         {removableDrive("A:\\", {win::media::F3_1Pt44_512}),
          removableDrive("B:\\", {win::media::F5_360_512}), fixedDrive("C:\\", 0, 0)},
         "3.5 Floppy",
         "5.25 Floppy",
         {{"DRIVE_C", "0"}, {"DRIVE_D", ""}}},
        {"nodescan keeps nothing it cannot ask",
         Variant::Nodescan,
         {removableDrive("A:\\", {}, false), drive("B:\\", win::DriveType::Unknown), fixedDrive("C:\\")},
         "",
         "",
         {}},
        {"roamscan guesses what it cannot ask",
         Variant::Roamscan,
         {removableDrive("A:\\", {}, false), drive("B:\\", win::DriveType::NoRootDir), fixedDrive("C:\\")},
         "3.5 Floppy",
         "5.25 Floppy",
         {}},
        {"roamscan: other removable media gives nothing, fixed media the guess",
         Variant::Roamscan,
         {removableDrive("A:\\", {win::media::RemovableMedia}),
          removableDrive("B:\\", {win::media::FixedMedia}), fixedDrive("C:\\")},
         "",
         "5.25 Floppy",
         {}},
        {"a fixed drive whose space fails counts but keeps 0",
         Variant::Nodescan,
         {fixedDrive("C:\\", 5'000'000, 5'000'000),
          [] {
              // Same sizes as C, but with the space query failing: D still takes its slot and is
              // written as 0 rather than left blank.
              FakeDrive d = fixedDrive("D:\\", 7'000'000, 7'000'000);
              d.spaceWorks = false;
              return d;
          }()},
         "",
         "",
         {{"DRIVE_C", "5"}, {"DRIVE_D", "0"}, {"FREE_D", "0"}}},
        {"remote and CD-ROM drives are not sized",
         Variant::Nodescan,
         {fixedDrive("C:\\", 1'000'000, 0), drive("D:\\", win::DriveType::CdRom),
          drive("E:\\", win::DriveType::Remote)},
         "",
         "",
         {{"DRIVE_C", "1"}, {"DRIVE_D", ""}, {"DRIVE_E", ""}}},
    };
    (void)removable;
    // Each case replaces the fake machine's drive list, then runs as workstation 9 so every case
    // reads HW9.dbf.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        drives.drives = c.machine;
        ASSERT_EQ(run(c.variant, "VKA=9"), 0);
        auto hw = hardwareTable("HW9.dbf");
        EXPECT_EQ(field(*hw, "DRIVE_A"), c.driveA);
        EXPECT_EQ(field(*hw, "DRIVE_B"), c.driveB);
        // Checks the text and the blankness together, so "0" written and nothing written cannot
        // pass for each other.
        for (const auto& [name, value] : c.sizes) {
            EXPECT_EQ(field(*hw, name), value) << name;
            EXPECT_EQ(blank(*hw, name), value.empty()) << name;
        }
    }
}

// With the drive list refused, C is still written as 0, D stays blank and drive A is empty, and
// the program list covers only C even though D is mapped and holds a file.
TEST_F(AgentTest, DriveListRefusedGivesZeros) {
    drives.listWorks = false;
    driveFile('C', "c.exe", "1");
    driveFile('D', "d.exe", "22");
    driveMap['D'] = driveDirectory('D');
    ASSERT_EQ(run(Variant::Roamscan, "VKA=9"), 0);
    auto hw = hardwareTable("HW9.dbf");
    EXPECT_EQ(field(*hw, "DRIVE_C"), "0");
    EXPECT_EQ(field(*hw, "FREE_C"), "0");
    EXPECT_TRUE(blank(*hw, "DRIVE_D"));
    EXPECT_EQ(field(*hw, "DRIVE_A"), "");
    // Each list line pads the name to 15 characters and the size to 15, then gives the directory
    // and ends in CR LF: "c.exe" plus 10 blanks, "1" plus 14 blanks.
    EXPECT_EQ(readFile(dataDirectory() / "FI9.txt"), "c.exe          1              C:\\\r\n") << "C only";
}

// Files sit on C, D, E and F, but only C and F are fixed drives; without SERVER= the listing takes
// C and D, and with it the roots are the letters given, in the order given.
TEST_F(AgentTest, ListingRoots) {
    drives.drives = {fixedDrive("C:\\"), fixedDrive("F:\\")};
    for (char letter : {'C', 'D', 'E', 'F'}) {
        driveFile(letter, std::string(1, letter) + ".exe", std::string(3, 'x'));
        driveMap[letter] = driveDirectory(letter);
    }
    struct Case {
        std::string line;
        std::string roots;
    };
    const std::vector<Case> cases{
        {"VKA=4", "CD"},  // two fixed drives: C and D, whatever D is
        {"VKA=4 SERVER=CF", "CF"},
        {"SERVER=FE VKA=4", "FE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run(Variant::Nodescan, c.line), 0);
        std::string expected;
        for (char letter : c.roots) {
            // A one-letter name plus ".exe" is 5 characters, so 10 blanks pad it to 15, and the
            // 3-byte size takes 14.
            expected +=
                std::string(1, letter) + ".exe          3              " + std::string(1, letter) + ":\\\r\n";
        }
        EXPECT_EQ(readFile(dataDirectory() / "FI4.txt"), expected);
    }
}

// A 14-character name still leaves its blank before the size column; the 15-character name fills
// the column, so the name goes alone on one line and the size goes on the next, after 15 blanks.
TEST_F(AgentTest, ProgramListLinesAndProgress) {
    driveFile('C', "WINDOWS/ABCDEFGHIJ.EXE", std::string(14, 'x'));
    driveFile('C', "WINDOWS/ABCDEFGHIJK.EXE", std::string(15, 'x'));
    ASSERT_EQ(run(Variant::Roamscan, "VKA=3"), 0);
    EXPECT_EQ(readFile(dataDirectory() / "FI3.txt"),
              "ABCDEFGHIJ.EXE 14             C:\\WINDOWS\\\r\n"
              "ABCDEFGHIJK.EXE\r\n"
              "               15             C:\\WINDOWS\\\r\n");
    // Exactly one progress text is expected, and it names C:\WINDOWS\.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], "Now searching...\r\nC:\\WINDOWS\\\r\nPlease Wait...");
}

// Each capture-list field Fn names a source path, and its copy goes to 5.Fn; the cases cover a
// plain copy, a missing source, a field left out, a path with another case and slashes, a folder,
// a pipe, a file over the limit, a path that climbs out, an unmapped drive and a symbolic link.
TEST_F(AgentTest, CapturedFiles) {
    // One byte over kMaxCopiedFileBytes, so 5.F7 must not appear.
    const std::string big(agent::kMaxCopiedFileBytes + 1, 'b');
    driveFile('C', "autoexec.bat", "PATH C:\\DOS");
    driveFile('C', "WINDOWS/Win.Ini", "[windows]");
    fs::create_directories(driveDirectory('C') / "SUBDIR");
    // Opening a FIFO to read it blocks until a writer comes, so this case checks that the run
    // still returns and writes no 5.F6.
    ASSERT_EQ(mkfifo((driveDirectory('C') / "PIPE").c_str(), 0600), 0);
    {
        std::ofstream out(driveDirectory('C') / "BIG.LOG", std::ios::binary);
        out << big;
    }
    // The file lies one level above drive C's directory, where F8 points with "..".
    driveFile('C', "../secret.txt", "not on drive C");
    fs::create_symlink(driveDirectory('C') / "autoexec.bat", driveDirectory('C') / "LINK.BAT");
    // Results left by an earlier run: F3 is not in the capture list, and F2's source no longer
    // exists; both old copies must survive.
    std::ofstream(dataDirectory() / "5.F3") << "an earlier copy";
    std::ofstream(dataDirectory() / "5.F2") << "an earlier copy of a file now gone";
    captureList({{"F1", "C:\\AUTOEXEC.BAT"},
                 {"F2", "C:\\CONFIG.SYS"},
                 {"F4", "c:/windows/WIN.INI"},
                 {"F5", "C:\\SUBDIR"},
                 {"F6", "C:\\PIPE"},
                 {"F7", "C:\\BIG.LOG"},
                 {"F8", "C:\\..\\secret.txt"},
                 {"F9", "Q:\\AUTOEXEC.BAT"},
                 {"F10", "C:\\LINK.BAT"}});
    ASSERT_EQ(run(Variant::Nodescan, "VKA=5 QUIET"), 0);
    EXPECT_EQ(readFile(dataDirectory() / "5.F1"), "PATH C:\\DOS");
    EXPECT_EQ(readFile(dataDirectory() / "5.F2"), "an earlier copy of a file now gone");
    EXPECT_EQ(readFile(dataDirectory() / "5.F3"), "an earlier copy") << "an empty field leaves the old copy";
    EXPECT_EQ(readFile(dataDirectory() / "5.F4"), "[windows]");
    for (const char* absent : {"5.F5", "5.F6", "5.F7", "5.F8", "5.F9"}) {
        EXPECT_FALSE(fs::exists(dataDirectory() / absent)) << absent;
    }
    // The link is followed, and its target's text is copied.
    EXPECT_EQ(readFile(dataDirectory() / "5.F10"), "PATH C:\\DOS");
    // Copies are written to temporary names first, and no such name may remain after the run.
    for (const auto& name : dataFiles()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "no temporary file left: " << name;
    }
}

// Without AUDITCFG.DBF the run still succeeds and writes only the table and the program list.
TEST_F(AgentTest, MissingCaptureListGivesNoCapturedFiles) {
    fs::remove(agentDirectory() / "AUDITCFG.DBF");
    ASSERT_EQ(run(Variant::Roamscan, "VKA=5"), 0);
    EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI5.txt", "HW5.dbf"}));
}

// A run without a number that was killed leaves files under an id no run draws again: the next run
// takes them away once no run holds their lock. A run still holding its id keeps its files.
TEST_F(AgentTest, FilesOfKilledRunsWithoutANumberAreTakenAway) {
    // Files of two earlier runs: nothing holds the lock of id 812345, so all four of its files
    // must go, while this test holds the lock of 854321 during the run.
    for (const char* name : {"~vka-812345-HW.dbf", "~vka-812345-FI.txt", "~vka-812345-F3", "~vka-812345.lock",
                             "~vka-854321-HW.dbf", "~vka-854321.lock"}) {
        std::ofstream(dataDirectory() / name) << "left";
    }
    const int held = ::open((dataDirectory() / "~vka-854321.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    // LOCK_NB makes the test fail at once instead of waiting if the lock is already taken.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(run(Variant::Nodescan, "VKA=5"), 0);
    ::close(held);
    EXPECT_EQ(dataFiles(),
              (std::vector<std::string>{"FI5.txt", "HW5.dbf", "~vka-854321-HW.dbf", "~vka-854321.lock"}));
}

// Two runs with no number must each name their three results with their own five-digit id, so six
// files are expected and neither run overwrites the other.
TEST_F(AgentTest, WithoutANumberResultsShareARandomId) {
    driveFile('C', "x.exe", "1");
    captureList({{"F1", "C:\\x.exe"}});
    ASSERT_EQ(run(Variant::Roamscan, "QUIET"), 0);
    ASSERT_EQ(run(Variant::Roamscan, ""), 0);
    const auto files = dataFiles();
    ASSERT_EQ(files.size(), 6u);
    std::set<std::string> ids;
    const std::regex name("(HW8|FI8|8)([0-9]{5})(\\.dbf|\\.txt|\\.F1)");
    std::map<std::string, int> perId;
    for (const auto& f : files) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(f, m, name)) << f;
        // Group 2 is the id, so each id must gather one HW table, one FI list and one F1 copy.
        ++perId[m[2]];
        const int id = std::stoi(m[2]);
        EXPECT_TRUE(id >= 10000 && id <= 99999) << f;
    }
    ASSERT_EQ(perId.size(), 2u) << "two runs, two ids: neither destroyed the other's results";
    for (const auto& [id, count] : perId) {
        EXPECT_EQ(count, 3) << id;
        EXPECT_EQ(hardwareTable("HW8" + id + ".dbf")->physicalCount(), 1u);
    }
}

// Each failure ends the run with a message that says why, and leaves the last result as it was: a
// result is whole or absent.
TEST_F(AgentTest, FailuresEndTheAgentWithAMessageAndKeepTheLastResult) {
    // arrange sets up the failure; the message must begin with textStart and contain textPart,
    // after the marks are replaced with real paths.
    struct Case {
        const char* why;
        std::function<void()> arrange;
        std::string textStart;  // <agent> and <C> stand for the agent's directory and drive C's
        std::string textPart;
    };
    const std::vector<Case> cases{
        {"no probe library", [this] { removeDevprobe(); }, "Unable to load: '", "/agent/libdevprobe.so'"},
        {"no template", [this] { fs::remove(agentDirectory() / "DEVPROBE.DBF"); },
         "Unable to copy: '<agent>/DEVPROBE.DBF' to '", "HW5.dbf': No such file or directory"},
        {"no data directory", [this] { fs::remove_all(dataDirectory()); }, "Unable to copy: '",
         "the folder '<agent>/DATA' does not exist"},
        {"a damaged template", [this] { std::ofstream(agentDirectory() / "DEVPROBE.DBF") << "damaged"; },
         "Unable to open the copy of '<agent>/DEVPROBE.DBF': ", "file too short for a table header"},
        {"a template that is a directory",
         [this] {
             fs::remove(agentDirectory() / "DEVPROBE.DBF");
             fs::create_directory(agentDirectory() / "DEVPROBE.DBF");
         },
         "Unable to copy: '", "': it is a folder"},
        {"a drive to list that is gone", [this] { fs::remove_all(driveDirectory('C')); },
         "Unable to list drive C:\\ ('<C>'): ", "No such file or directory"},
        {"the audit stopped after the template was copied",
         [this] { memory = [](std::uint64_t&) -> bool { throw std::runtime_error("no memory status"); }; },
         "The audit stopped: ", "no memory status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Restarting the fixture gives each case fresh directories, since a case may have removed
        // the data directory, the template or the probe library.
        TearDown();
        SetUp();
        // Replaces the first <agent> and the first <C> with the paths in use for this case.
        const auto expand = [this](std::string text) {
            for (const auto& [mark, path] : {std::pair<std::string, fs::path>{"<agent>", agentDirectory()},
                                             std::pair<std::string, fs::path>{"<C>", driveDirectory('C')}}) {
                if (const auto at = text.find(mark); at != std::string::npos) {
                    text.replace(at, mark.size(), path.string());
                }
            }
            return text;
        };
        memory = nullptr;
        // The last result, made by hand: a run here would keep its libraries loaded in this process.
        fs::copy_file(agentDirectory() / "DEVPROBE.DBF", dataDirectory() / "HW5.dbf");
        // One record with CPU 486 makes the last table differ from the bare template.
        core::appendRecord(*xbase::Table::open((dataDirectory() / "HW5.dbf").string()), {{"CPU", "486"}});
        std::ofstream(dataDirectory() / "FI5.txt") << "an earlier list\r\n";
        // Byte-for-byte snapshots: a failed run must leave both files exactly as they were.
        const std::string lastTable = readFile(dataDirectory() / "HW5.dbf");
        const std::string lastList = readFile(dataDirectory() / "FI5.txt");
        c.arrange();
        // A failure makes the run return 1 and show one "I/O Error" message, even with QUIET on.
        EXPECT_EQ(run(Variant::Nodescan, "VKA=5 QUIET"), 1);
        ASSERT_EQ(messages.shown.size(), 1u);
        const std::string& text = messages.shown[0].text;
        // rfind from position 0 returns 0 only when the text begins with the expected start.
        EXPECT_EQ(text.rfind(expand(c.textStart), 0), 0u) << text;
        EXPECT_NE(text.find(expand(c.textPart)), std::string::npos) << text;
        EXPECT_EQ(messages.shown[0].title, "I/O Error");
        // In the case that removes the data directory there is nothing left to compare.
        if (fs::exists(dataDirectory())) {
            EXPECT_EQ(dataFiles(), (std::vector<std::string>{"FI5.txt", "HW5.dbf"}));
            EXPECT_EQ(readFile(dataDirectory() / "HW5.dbf"), lastTable);
            EXPECT_EQ(readFile(dataDirectory() / "FI5.txt"), lastList);
        }
        messages.shown.clear();
    }
}

TEST_F(AgentTest, RealProbeLibraryOnThisMachine) {
    useShippedDevprobe();
    // The real library reads the drive map: C stands for a small directory here, so the walk stays short.
    ASSERT_EQ(setenv("VK_DRIVES", ("C=" + driveDirectory('C').string()).c_str(), 1), 0);
    driveFile('C', "TOOLS/Probe.exe", "12345");
    const int status = run(Variant::Nodescan, "VKA=77 QUIET");
    // Unset before the assertion, so a failed run cannot leave VK_DRIVES set for later tests.
    unsetenv("VK_DRIVES");
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(messages.shown.empty());
    auto hw = hardwareTable("HW77.dbf");
    ASSERT_EQ(hw->physicalCount(), 1u);
    EXPECT_EQ(field(*hw, "FPU"), "Internal");
    EXPECT_EQ(field(*hw, "AUDIT_DATE"), "20010205");
    // Real sizes depend on the machine, so only digits and DRIVE_C being at least FREE_C are
    // checked.
    EXPECT_TRUE(std::regex_match(field(*hw, "DRIVE_C"), std::regex("[0-9]+")));
    EXPECT_GE(std::stod(field(*hw, "DRIVE_C")), std::stod(field(*hw, "FREE_C")));
    // The real walk must give the same line layout: "Probe.exe" plus 6 blanks, then "5" plus 14
    // blanks.
    EXPECT_EQ(readFile(dataDirectory() / "FI77.txt"), "Probe.exe      5              C:\\TOOLS\\\r\n");
}

}  // namespace
