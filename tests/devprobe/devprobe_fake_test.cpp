// The exports as the agents call them, bound by name from the test build of the library, with a fake
// machine behind them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include "tests/devprobe/fakes.h"
#include "tests/devprobe/library_binding.h"

namespace {

// Fill byte for every output buffer, so any byte an export writes shows as a change from this
// character.
constexpr char untouched = '#';

// Builds a drive with only its root set and every other field left at its default; used to pad the
// drive list with long names.
FakeDrive namedDrive(std::string root) {
    FakeDrive drive;
    drive.root = std::move(root);
    return drive;
}
// 2^30 bytes; the space test multiplies it by 5000 to get a size far beyond 32 bits.
constexpr std::uint32_t GiB = 1u << 30;

// An error text with room to spare, so a write past its 256 bytes would show.
struct ErrorText {
    // 300 bytes where the exports are given 256, leaving 44 guard bytes after the text.
    std::array<char, 300> bytes;
    ErrorText() { bytes.fill(untouched); }
    char* data() { return bytes.data(); }
    // Takes exactly the first 256 bytes, terminators and padding included, so comparisons with
    // errorTextOf cover the whole text field.
    std::string text() const { return std::string(bytes.data(), 256); }
    bool isUntouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == untouched; });
    }
    // Checks only the 44 guard bytes from 256 on, for calls that are expected to write a text.
    bool tailUntouched() const {
        return std::all_of(bytes.begin() + 256, bytes.end(), [](char c) { return c == untouched; });
    }
};

class DevprobeFakes : public ::testing::Test {
protected:
    // Runs before each test and is also called again inside looped cases, so every case starts
    // from the same four drives with fresh card, NetBIOS, priority and tick fakes.
    void SetUp() override {
        // The binding must have bound every export by name; otherwise each call below would fail
        // for that reason alone.
        ASSERT_EQ(dvp.error, "");
        drives = FakeDrives{};
        cards = FakeCards{};
        netbios = FakeNetBios{};
        priority = FakePriority{};
        // Clears both the scripted tick values and the recorded priorities, so one case's readings
        // never leak into the next.
        ticks.scripted.clear();
        ticks.processAtReading.clear();
        ticks.threadAtReading.clear();
        // Four drives at positions 0 to 3; D's entry makes its space query fail with 123, N's
        // makes opening its device fail with 15, and only A and C report media types.
        drives.drives = {
            {"A:\\",
             win::DriveType::Removable,
             true,
             {},
             0,
             true,
             0,
             true,
             0,
             {win::media::F3_1Pt44_512, win::media::F3_720_512}},
            {"C:\\",
             win::DriveType::Fixed,
             true,
             {5000ull * GiB, 1234ull * GiB + 17},
             0,
             true,
             0,
             true,
             0,
             {win::media::FixedMedia}},
            {"D:\\", win::DriveType::CdRom, false, {}, 123, true, 0, true, 0, {}},
            {"N:\\", win::DriveType::Remote, true, {4096, 0}, 0, false, 15, true, 0, {}},
        };
        devprobe::Providers fakes{&drives, &cards, &netbios, &priority, &ticks};
        dvp.installProviders(&fakes);
    }
    // Detaches the fakes so no later test reaches providers whose fakes are gone.
    void TearDown() override { dvp.installProviders(nullptr); }

    // Opens the fake drive list, expects success and one entry per fake drive, and returns the
    // handle; the caller must close it.
    std::uint32_t openList() {
        ErrorText error;
        std::uint32_t handle = 0;
        std::uint32_t count = 0;
        EXPECT_EQ(dvp.drivesOpen(error.data(), &handle, &count), 0);
        EXPECT_EQ(count, drives.drives.size());
        return handle;
    }

    // One shared binding of the test library for all tests.
    const DevprobeLibrary& dvp = testLibrary();
    FakeDrives drives;
    FakeCards cards;
    FakeNetBios netbios;
    FakePriority priority;
    // ticks is given priority so it can record the process and thread priority at each tick
    // reading, which the loop tests compare.
    WatchingTicks ticks{priority};
};

// Walks every position of a fresh list, then closes it twice: the first close gives 0 and the
// second 1, with no error text written either time.
TEST_F(DevprobeFakes, DriveListGivesEveryRootWithItsTypeAndClosesOnce) {
    ErrorText error;
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    ASSERT_EQ(dvp.drivesOpen(error.data(), &handle, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_NE(handle, 0u);

    // Each root paired with the type number the test expects for the fake drive type arranged in
    // SetUp.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"A:\\", 2}, {"C:\\", 3}, {"D:\\", 5}, {"N:\\", 4}};
    for (std::uint32_t position = 0; position < count; ++position) {
        char name[256];
        std::uint32_t type = 99;
        ASSERT_EQ(dvp.drivesGetType(error.data(), handle, position, name, sizeof(name), &type), 0);
        // The name comes back blank-filled to the full 256 bytes with no terminating zero: "A:\"
        // is 3 characters followed by 253 blanks.
        EXPECT_EQ(std::string(name, sizeof(name)), expected[position].first + std::string(253, ' '));
        EXPECT_EQ(type, expected[position].second);
    }
    EXPECT_TRUE(error.isUntouched());

    EXPECT_EQ(dvp.drivesClose(error.data(), handle), 0);
    EXPECT_EQ(dvp.drivesClose(error.data(), handle), 1);
    EXPECT_TRUE(error.isUntouched());
}

// Shows how a short name buffer is filled: it keeps at most length - 1 characters of the root,
// pads with blanks, and writes nothing at index length.
TEST_F(DevprobeFakes, NameBufferIsBlankFilledWithoutZero) {
    const std::uint32_t handle = openList();
    struct Case {
        int length;
        std::string expected;
    };
    // The root "A:\" in buffers of several lengths: at most length - 1 characters, then blanks.
    for (const Case& c : {Case{5, "A:\\  "}, Case{4, "A:\\ "}, Case{3, "A: "}, Case{1, " "}}) {
        ErrorText error;
        std::array<char, 8> name;
        name.fill('%');
        std::uint32_t type = 0;
        ASSERT_EQ(dvp.drivesGetType(error.data(), handle, 0, name.data(), c.length, &type), 0) << c.length;
        EXPECT_EQ(std::string(name.data(), static_cast<std::size_t>(c.length)), c.expected);
        // The '%' byte just past the given length must survive, proving no terminator is written
        // beyond the buffer.
        EXPECT_EQ(name[static_cast<std::size_t>(c.length)], '%') << "written past the buffer of " << c.length;
    }
    dvp.drivesClose(nullptr, handle);
}

// Positions at or past the count of 4 are not errors with texts: type gives 1 while space and
// media give -1, and nothing is written to the error buffer.
TEST_F(DevprobeFakes, PositionPastTheListGivesEachExportItsOwnCode) {
    const std::uint32_t handle = openList();
    const std::uint32_t count = 4;
    ErrorText error;
    char name[16];
    std::uint32_t type = 0;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    std::uint32_t media = 0;
    // 0xFFFFFFFF is the largest position, alongside the first and second positions past the end.
    for (std::uint32_t position : {count, count + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(dvp.drivesGetType(error.data(), handle, position, name, sizeof(name), &type), 1);
        EXPECT_EQ(dvp.drivesGetSpace(error.data(), handle, position, &total, &free), -1);
        EXPECT_EQ(dvp.drivesGetMedia(error.data(), handle, position, 0, &media), -1);
    }
    EXPECT_TRUE(error.isUntouched());
    dvp.drivesClose(error.data(), handle);
}

// A closed handle, 0, a number never handed out, and the largest value all get 1 from every drive
// export, closing included, with no error text.
TEST_F(DevprobeFakes, ClosedOrUnknownHandleGivesOneFromEveryDriveExport) {
    const std::uint32_t closed = openList();
    ErrorText error;
    ASSERT_EQ(dvp.drivesClose(error.data(), closed), 0);
    const std::uint32_t live = openList();  // a newer list never takes over a closed list's number

    char name[16];
    std::uint32_t type = 0;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    std::uint32_t media = 0;
    // live + 1000 is a handle that no open has returned.
    for (std::uint32_t handle : {closed, 0u, live + 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(dvp.drivesGetType(error.data(), handle, 0, name, sizeof(name), &type), 1) << handle;
        EXPECT_EQ(dvp.drivesGetSpace(error.data(), handle, 0, &total, &free), 1) << handle;
        EXPECT_EQ(dvp.drivesGetMedia(error.data(), handle, 0, 0, &media), 1) << handle;
        EXPECT_EQ(dvp.drivesClose(error.data(), handle), 1) << handle;
    }
    EXPECT_TRUE(error.isUntouched());
    EXPECT_NE(live, closed);
    // The live list still closes normally after all the refused calls on other handles.
    EXPECT_EQ(dvp.drivesClose(error.data(), live), 0);
}

// Each way of failing to read the drive list gives 1 with its own text, and leaves handle and
// count as the caller set them.
TEST_F(DevprobeFakes, DriveListFailuresWriteTheirTexts) {
    struct Case {
        const char* what;
        std::function<void(FakeDrives&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"system failure",
         [](FakeDrives& d) {
             d.listWorks = false;
             d.listError = 5;
         },
         "GetLogicalDriveStrings rc=5"},
        {"no drives", [](FakeDrives& d) { d.drives.clear(); }, "GetLogicalDriveStrings rc=0"},
        {"names need 1024 characters",
         [](FakeDrives& d) {
             d.drives.clear();
             for (int i = 0; i < 8; ++i) {
                 d.drives.push_back(namedDrive(std::string(127, static_cast<char>('A' + i))));
             }
         },
         "DEVPROBE - DRIVESTRINGSIZE too smal"},
    };
    for (const auto& c : cases) {
        // Resets the fakes so each case arranges them from the same start.
        SetUp();
        c.arrange(drives);
        ErrorText error;
        std::uint32_t handle = 77;
        std::uint32_t count = 88;
        EXPECT_EQ(dvp.drivesOpen(error.data(), &handle, &count), 1) << c.what;
        EXPECT_EQ(error.text(), errorTextOf(c.message)) << c.what;
        // The text fills the 256 bytes and stops there; the guard bytes stay untouched.
        EXPECT_TRUE(error.tailUntouched()) << c.what;
        // 77 and 88 are sentinels; a failed open must not overwrite either output.
        EXPECT_EQ(handle, 77u) << c.what;
        EXPECT_EQ(count, 88u) << c.what;
    }
}

// The limit's edge: seven roots of 127 characters take 7 * 128 = 896, and an eighth of 1023 - 896
// - 1 = 126 characters plus its terminator brings the total to exactly 1023.
TEST_F(DevprobeFakes, NamesOfExactly1023CharactersStillFit) {
    drives.drives.clear();
    for (int i = 0; i < 7; ++i) {
        drives.drives.push_back(namedDrive(std::string(127, static_cast<char>('A' + i))));
    }
    drives.drives.push_back(namedDrive(std::string(1023 - 7 * 128 - 1, 'H')));
    const std::uint32_t handle = openList();
    EXPECT_NE(handle, 0u);
    dvp.drivesClose(nullptr, handle);
}

// Sizes come back as full 64-bit values: C's 5000 GiB total and its free size, which is 17 bytes
// past a GiB multiple, must both arrive unchanged, so neither is cut to 32 bits or rounded to
// whole GiB.
TEST_F(DevprobeFakes, SpaceIsReportedWholeBeyondFourGigabytes) {
    const std::uint32_t handle = openList();
    ErrorText error;
    std::uint64_t total = 0;
    std::uint64_t free = 0;
    ASSERT_EQ(dvp.drivesGetSpace(error.data(), handle, 1, &total, &free), 0);
    EXPECT_EQ(total, 5000ull * GiB);
    EXPECT_EQ(free, 1234ull * GiB + 17);
    // N's total of 4096 and free size of 0 show a zero free size is reported as a success, not a
    // failure.
    ASSERT_EQ(dvp.drivesGetSpace(error.data(), handle, 3, &total, &free), 0);
    EXPECT_EQ(total, 4096u);
    EXPECT_EQ(free, 0u);
    EXPECT_TRUE(error.isUntouched());

    total = free = 42;
    // Position 2 is D, whose space query the fake fails with 123; the outputs keep their 42.
    EXPECT_EQ(dvp.drivesGetSpace(error.data(), handle, 2, &total, &free), 1);
    EXPECT_EQ(error.text(), errorTextOf("GetDiskFreeSpace rc=123"));
    EXPECT_EQ(total, 42u);
    dvp.drivesClose(error.data(), handle);
}

// Adds E at position 4, whose media query fails with 21, and F and G at positions 5 and 6, whose
// roots are 3 + 93 = 96 and 3 + 92 = 95 characters long.
TEST_F(DevprobeFakes, MediaTypesAndTheirFailures) {
    drives.drives.push_back({"E:\\", win::DriveType::Removable, true, {}, 0, true, 0, false, 21, {}});
    drives.drives.push_back(
        {"F:\\" + std::string(93, 'x'), win::DriveType::Removable, true, {}, 0, true, 0, true, 0, {11}});
    drives.drives.push_back(
        {"G:\\" + std::string(92, 'x'), win::DriveType::Removable, true, {}, 0, true, 0, true, 0, {11}});
    const std::uint32_t handle = openList();

    std::uint32_t type = 0;
    ErrorText ok;
    // The media position picks an entry from the drive's list of media types; A has two, at
    // positions 0 and 1.
    ASSERT_EQ(dvp.drivesGetMedia(ok.data(), handle, 0, 0, &type), 0);
    EXPECT_EQ(type, win::media::F3_1Pt44_512);
    ASSERT_EQ(dvp.drivesGetMedia(ok.data(), handle, 0, 1, &type), 0);
    EXPECT_EQ(type, win::media::F3_720_512);
    ASSERT_EQ(dvp.drivesGetMedia(ok.data(), handle, 6, 0, &type), 0) << "a root of 95 characters is allowed";
    EXPECT_TRUE(ok.isUntouched());

    struct Case {
        std::uint32_t drive;
        std::uint32_t mediaPosition;
        std::string message;  // empty: result alone
    };
    // Each failure gives -1 and leaves the type output at 4711; all but the last also write a
    // text.
    const std::vector<Case> cases = {
        {0, 2, "MediaIndex out of range"},
        {2, 0, "MediaIndex out of range"},  // the device answers no records
        {3, 0, "CreateFile rc=15"},
        {4, 0, "DeviceIoControl(IOCTL_DISK_GET_MEDIA_TYPES) rc=21"},
        {5, 0, ""},  // a root of 96 characters names no device
    };
    for (const auto& c : cases) {
        ErrorText error;
        type = 4711;
        EXPECT_EQ(dvp.drivesGetMedia(error.data(), handle, c.drive, c.mediaPosition, &type), -1) << c.drive;
        EXPECT_EQ(type, 4711u);
        if (c.message.empty()) {
            EXPECT_TRUE(error.isUntouched());
        } else {
            EXPECT_EQ(error.text(), errorTextOf(c.message));
            EXPECT_TRUE(error.tailUntouched());
        }
    }
    // The fake counts open devices; 0 shows every device opened above was closed again, on failure
    // paths too.
    EXPECT_EQ(drives.openDevices, 0) << "a device was left open";
    dvp.drivesClose(nullptr, handle);
}

// Null outputs and name lengths of zero or below are refused without writing a text, even where an
// error buffer is given; the media export refuses with -1 where the others give 1.
TEST_F(DevprobeFakes, DriveExportsRefuseNullPointersAndShortBuffers) {
    const std::uint32_t handle = openList();
    ErrorText error;
    char name[8];
    std::uint32_t value = 0;
    std::uint64_t total = 0;
    std::uint32_t count = 0;
    EXPECT_EQ(dvp.drivesOpen(nullptr, &value, &count), 1);
    EXPECT_EQ(dvp.drivesOpen(error.data(), nullptr, &count), 1);
    EXPECT_EQ(dvp.drivesOpen(error.data(), &value, nullptr), 1);
    // Negative lengths are refused like zero; -256 covers a large negative value as well as -1.
    for (int length : {0, -1, -256}) {
        EXPECT_EQ(dvp.drivesGetType(error.data(), handle, 0, name, length, &value), 1) << length;
    }
    EXPECT_EQ(dvp.drivesGetType(error.data(), handle, 0, nullptr, 8, &value), 1);
    EXPECT_EQ(dvp.drivesGetType(error.data(), handle, 0, name, 8, nullptr), 1);
    EXPECT_EQ(dvp.drivesGetSpace(nullptr, handle, 0, &total, &total), 1);
    EXPECT_EQ(dvp.drivesGetSpace(error.data(), handle, 0, nullptr, &total), 1);
    EXPECT_EQ(dvp.drivesGetSpace(error.data(), handle, 0, &total, nullptr), 1);
    EXPECT_EQ(dvp.drivesGetMedia(nullptr, handle, 0, 0, &value), -1);
    EXPECT_EQ(dvp.drivesGetMedia(error.data(), handle, 0, 0, nullptr), -1);
    EXPECT_TRUE(error.isUntouched());
    // Refused calls must leave the open list intact, so closing it still gives 0.
    EXPECT_EQ(dvp.drivesClose(error.data(), handle), 0) << "the list survived the refused calls";
}

class NetcardFakes : public DevprobeFakes {
protected:
    // Adds two cards on top of the drive fakes: eth0 with medium 0 and tr0 with medium 1, each
    // with a six-byte address.
    void SetUp() override {
        DevprobeFakes::SetUp();
        cards.cards["eth0"] =
            FakeCard{true, 0, true, 0, 0, true, 0, true, 0, {0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D}};
        cards.cards["tr0"] =
            FakeCard{true, 0, true, 1, 0, true, 0, true, 0, {0x10, 0x00, 0x5A, 0x00, 0x00, 0xFE}};
    }

    // Result buffer with room to spare, filled with 0xCC.
    std::array<unsigned char, 16> result() const {
        std::array<unsigned char, 16> bytes;
        bytes.fill(0xCC);
        return bytes;
    }
};

// The result holds the medium in its first four bytes, low byte first, followed by the six address
// bytes; the remaining bytes stay 0xCC.
TEST_F(NetcardFakes, CardResultIsMediumThenAddressByteByByte) {
    struct Case {
        const char* name;
        std::array<unsigned char, 16> expected;
    };
    const std::vector<Case> cases = {
        {"eth0", {0, 0, 0, 0, 0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
        {"tr0", {1, 0, 0, 0, 0x10, 0x00, 0x5A, 0x00, 0x00, 0xFE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},
    };
    for (const auto& c : cases) {
        ErrorText error;
        auto bytes = result();
        ASSERT_EQ(dvp.netcardGetInfo(error.data(), c.name, bytes.data()), 0) << c.name;
        EXPECT_EQ(bytes, c.expected) << c.name;
        EXPECT_TRUE(error.isUntouched());
    }
    // Every card opened during the cases was closed again.
    EXPECT_EQ(cards.openCards, 0);
}

// Card lo reports medium 17 and has its statistics and address queries set to fail, yet the call
// succeeds: for this medium only the four medium bytes are written and no later query's failure is
// reported.
TEST_F(NetcardFakes, OtherMediumWritesOnlyTheMedium) {
    cards.cards["lo"] = FakeCard{true, 0, true, 17, 0, false, 5, false, 5, {}};
    ErrorText error;
    auto bytes = result();
    ASSERT_EQ(dvp.netcardGetInfo(error.data(), "lo", bytes.data()), 0);
    const std::array<unsigned char, 16> expected = {17,   0,    0,    0,    0xCC, 0xCC, 0xCC, 0xCC,
                                                    0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(error.isUntouched());
}

// Each step that can fail gives 1 with its own text; failures from the test step on still leave
// the medium written, while open and medium failures leave it untouched.
TEST_F(NetcardFakes, EachFailingStepWritesItsTextAndClosesTheCard) {
    struct Case {
        const char* what;
        std::function<void(FakeCard&)> arrange;
        std::string message;
        bool mediumWritten;
    };
    const std::vector<Case> cases = {
        {"open",
         [](FakeCard& c) {
             c.opens = false;
             c.openError = 19;
         },
         "CreateFile rc=19", false},
        {"medium",
         [](FakeCard& c) {
             c.mediumWorks = false;
             c.mediumError = 95;
         },
         "DeviceIoControl(MEDIA_IN_USE) rc=95", false},
        {"test",
         [](FakeCard& c) {
             c.statisticsWork = false;
             c.statisticsError = 5;
         },
         "DeviceIoControl(TEST) rc=5", true},
        {"address",
         [](FakeCard& c) {
             c.addressWorks = false;
             c.addressError = 61;
         },
         "DeviceIoControl(ADDRESS) rc=61", true},
        {"short address",
         [](FakeCard& c) {
             // An address of four bytes is refused, as is one of 20 below: only six bytes are
             // taken.
             c.address = {1, 2, 3, 4};
         },
         "Unexpected address size, bytes=4", true},
        {"long address", [](FakeCard& c) { c.address.assign(20, 7); }, "Unexpected address size, bytes=20",
         true},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange(cards.cards["eth0"]);
        // Medium 3 is set after arranging so every case reaches the test and address steps when
        // the earlier steps succeed; it is also the value checked in byte 0.
        cards.cards["eth0"].medium = 3;
        ErrorText error;
        auto bytes = result();
        EXPECT_EQ(dvp.netcardGetInfo(error.data(), "eth0", bytes.data()), 1) << c.what;
        EXPECT_EQ(error.text(), errorTextOf(c.message)) << c.what;
        EXPECT_EQ(bytes[0], c.mediumWritten ? 3 : 0xCC) << c.what;
        // No address byte is written in any failing case, even when the medium was.
        EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.end(), [](unsigned char b) { return b == 0xCC; }))
            << c.what;
        EXPECT_EQ(cards.openCards, 0) << c.what;
    }
}

// Names that are empty, dot paths, contain a slash, colon, blank or newline, or reach 16
// characters are refused with the text for EINVAL, before any card is opened.
TEST_F(NetcardFakes, NamesThatAreNotPlainInterfaceNamesAreRefusedUnopened) {
    const std::string longName(16, 'e');
    for (const char* name :
         {"", ".", "..", "../../etc", "eth0/../lo", "eth0:1", "eth 0", "eth0\n", longName.c_str()}) {
        ErrorText error;
        auto bytes = result();
        EXPECT_EQ(dvp.netcardGetInfo(error.data(), name, bytes.data()), 1) << name;
        EXPECT_EQ(error.text(), errorTextOf("QueryDosDevice rc=" + std::to_string(EINVAL))) << name;
    }
    // opened records every name the provider was asked to open; empty shows the refusals came
    // first.
    EXPECT_TRUE(cards.opened.empty());

    // A backslash is allowed in interface names, so this one reaches the provider, which has no such card.
    ErrorText error;
    auto bytes = result();
    EXPECT_EQ(dvp.netcardGetInfo(error.data(), "\\Device\\NdisWan", bytes.data()), 1);
    EXPECT_EQ(error.text(), errorTextOf("CreateFile rc=19"));
    // Exactly one open was attempted, with the name passed through unchanged.
    EXPECT_EQ(cards.opened, std::vector<std::string>{"\\Device\\NdisWan"});

    // A fresh error buffer so the null-pointer calls can be shown to write no text.
    error = ErrorText();
    EXPECT_EQ(dvp.netcardGetInfo(nullptr, "eth0", bytes.data()), 1);
    EXPECT_EQ(dvp.netcardGetInfo(error.data(), nullptr, bytes.data()), 1);
    EXPECT_EQ(dvp.netcardGetInfo(error.data(), "eth0", nullptr), 1);
    EXPECT_TRUE(error.isUntouched());
}

class AdapterFakes : public DevprobeFakes {
protected:
    // NetBIOS reports adapters 3 and 7 at positions 0 and 1, with adapter types 0xFE and 0xFF and
    // six-byte addresses.
    void SetUp() override {
        DevprobeFakes::SetUp();
        netbios.lanas = {3, 7};
        netbios.statuses[3] = win::AdapterStatus{0xFE, {0x00, 0x11, 0x22, 0x33, 0x44, 0x00}};
        netbios.statuses[7] = win::AdapterStatus{0xFF, {0x08, 0x00, 0x5A, 0xAB, 0xCD, 0xEF}};
    }
};

// The position selects the adapter from the enumerated list; the result is a four-byte kind, 0 for
// type 0xFE and 1 for type 0xFF, followed by the six address bytes.
TEST_F(AdapterFakes, AdapterResultIsKindThenAddressByteByByte) {
    struct Case {
        std::uint32_t position;
        std::uint8_t lana;
        std::array<unsigned char, 12> expected;
    };
    const std::vector<Case> cases = {
        {0, 3, {0, 0, 0, 0, 0x00, 0x11, 0x22, 0x33, 0x44, 0x00, 0xCC, 0xCC}},
        {1, 7, {1, 0, 0, 0, 0x08, 0x00, 0x5A, 0xAB, 0xCD, 0xEF, 0xCC, 0xCC}},
    };
    for (const auto& c : cases) {
        ErrorText error;
        std::array<unsigned char, 12> bytes;
        bytes.fill(0xCC);
        netbios.resets.clear();
        ASSERT_EQ(dvp.getAdapterStatus(error.data(), c.position, bytes.data()), 0);
        EXPECT_EQ(bytes, c.expected);
        // Only the adapter at the requested position is reset, once.
        EXPECT_EQ(netbios.resets, std::vector<std::uint8_t>{c.lana})
            << "reset on the adapter at that position";
        EXPECT_TRUE(error.isUntouched());
    }
}

// Failing NetBIOS calls give 1 with their return code in hex, while a position past the list or an
// empty list gives -1 with no text; the result buffer is never written in any case.
TEST_F(AdapterFakes, FailuresAndPositionsPastTheList) {
    struct Case {
        const char* what;
        std::function<void(FakeNetBios&)> arrange;
        std::uint32_t position;
        std::int32_t result;
        std::string message;  // empty: result alone
    };
    const std::vector<Case> cases = {
        {"enumeration", [](FakeNetBios& n) { n.enumerateCode = 0x40; }, 0, 1, "NetBios(NCBENUM) rc=0x40"},
        {"past the list", [](FakeNetBios&) {}, 2, -1, ""},
        {"no adapters", [](FakeNetBios& n) { n.lanas.clear(); }, 0, -1, ""},
        {"reset", [](FakeNetBios& n) { n.resetCodes[7] = 0x23; }, 1, 1, "NetBios(NCBRESET) rc=0x23"},
        {"status", [](FakeNetBios& n) { n.statusCodes[3] = 0x3b; }, 0, 1, "NetBios(NCBASTAT) rc=0x3b"},
        {"other adapter type", [](FakeNetBios& n) { n.statuses[3].adapterType = 0x02; }, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange(netbios);
        ErrorText error;
        std::array<unsigned char, 12> bytes;
        bytes.fill(0xCC);
        EXPECT_EQ(dvp.getAdapterStatus(error.data(), c.position, bytes.data()), c.result) << c.what;
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0xCC; }))
            << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(error.isUntouched()) << c.what;
        } else {
            EXPECT_EQ(error.text(), errorTextOf(c.message)) << c.what;
        }
    }
    ErrorText error;
    std::array<unsigned char, 12> bytes{};
    EXPECT_EQ(dvp.getAdapterStatus(nullptr, 0, bytes.data()), 1);
    EXPECT_EQ(dvp.getAdapterStatus(error.data(), 0, nullptr), 1);
}

// Both tick readings happen with process priority -20 and thread priority 99, and afterwards
// process priority 5 and the thread's policy and priority 0 are back in place.
TEST_F(DevprobeFakes, LoopRunsRaisedTakesTimeAndPutsPrioritiesBack) {
    priority.process = 5;
    priority.thread = {0, 0};
    std::uint32_t ms = 0;
    ASSERT_EQ(dvp.loopTime(nullptr, &ms), 0);
    // With no ticks scripted the fake supplies its own, and the elapsed time must still be above
    // zero.
    EXPECT_GT(ms, 0u) << "the loop must not be optimised away";
    EXPECT_EQ(ticks.processAtReading, (std::vector<int>{-20, -20}));
    EXPECT_EQ(ticks.threadAtReading, (std::vector<int>{99, 99}));
    EXPECT_EQ(priority.process, 5);
    EXPECT_EQ(priority.thread.policy, 0);
    EXPECT_EQ(priority.thread.priority, 0);
}

TEST_F(DevprobeFakes, LoopTimeIsTheTickDifferenceAcrossAWrap) {
    // The second reading has wrapped past 2^32: 0x10 - 0xFFFFFFF0 taken modulo 2^32 is 0x10 + 0x10
    // = 0x20.
    ticks.scripted = {0xFFFFFFF0u, 0x10u};
    std::uint32_t ms = 0;
    ASSERT_EQ(dvp.loopTime(nullptr, &ms), 0);
    EXPECT_EQ(ms, 0x20u);
}

// When either priority cannot be read or raising is not allowed, the time is still measured, 350 -
// 100 = 250 ms, and both priorities are left at 0.
TEST_F(DevprobeFakes, PriorityThatCannotBeReadIsNeverRaised) {
    struct Case {
        bool processReadable;
        bool threadReadable;
        bool raisingAllowed;
    };
    for (const Case& c : {Case{false, true, true}, Case{true, false, true}, Case{false, false, true},
                          Case{true, true, false}}) {
        SetUp();
        priority.process = 0;
        priority.thread = {0, 0};
        priority.processReadable = c.processReadable;
        priority.threadReadable = c.threadReadable;
        priority.raisingAllowed = c.raisingAllowed;
        ticks.scripted = {100, 350};
        std::uint32_t ms = 0;
        ASSERT_EQ(dvp.loopTime(nullptr, &ms), 0);
        EXPECT_EQ(ms, 250u);
        EXPECT_EQ(priority.process, 0) << c.processReadable << c.threadReadable << c.raisingAllowed;
        EXPECT_EQ(priority.thread.priority, 0) << c.processReadable << c.threadReadable << c.raisingAllowed;
    }
    // A null output is refused with 1.
    EXPECT_EQ(dvp.loopTime(nullptr, nullptr), 1);
}

}  // namespace
