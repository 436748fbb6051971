#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ini/ini_file.h"

namespace {

const char* const kSample =
    "; settings\r\n"
    "[Ports]\r\n"
    "com1 = /dev/ttyUSB0 \r\n"
    "COM2=\"/dev/pts/7\"\r\n"
    "COM1=/dev/second\r\n"
    "\r\n"
    "[Data]\r\n"
    "Path='/srv/velkor'\r\n"
    "Empty=\r\n";

TEST(IniFile, LooksUpSectionsAndKeysWithoutRegardToCase) {
    const ini::IniFile file = ini::IniFile::parse(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"PORTS", "COM1", "/dev/ttyUSB0"},  // blanks trimmed, the first of two equal keys wins
        {"ports", "Com2", "/dev/pts/7"},    // quotes removed
        {"DATA", "path", "/srv/velkor"},   {"Data", "Empty", ""},
        {"Data", "COM1", std::nullopt},  // keys belong to their section
        {"Missing", "COM1", std::nullopt}, {"Ports", "; settings", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.value(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(file.value("Data", "Nothing", "fallback"), "fallback");
    EXPECT_EQ(file.sections(), (std::vector<std::string>{"Ports", "Data"}));
    EXPECT_EQ(file.keys("PORTS"), (std::vector<std::string>{"com1", "COM2"}));
}

TEST(IniFile, SetValueReplacesOrAddsAndKeepsTheRest) {
    ini::IniFile file = ini::IniFile::parse(kSample);
    file.setValue("PORTS", "Com2", "/dev/ttyS9");
    file.setValue("ports", "COM3", "/dev/ttyACM0");
    file.setValue("New", "Key", "v");
    EXPECT_TRUE(file.removeKey("Data", "EMPTY"));
    EXPECT_FALSE(file.removeKey("Data", "EMPTY"));
    EXPECT_EQ(file.toText(),
              "; settings\n"
              "[Ports]\n"
              "com1 = /dev/ttyUSB0 \n"
              "Com2=/dev/ttyS9\n"
              "COM1=/dev/second\n"
              "COM3=/dev/ttyACM0\n"
              "\n"
              "[Data]\n"
              "Path='/srv/velkor'\n"
              "[New]\n"
              "Key=v\n");
}

TEST(IniFile, SavesAndLoadsBackAndMissingFileIsEmpty) {
    const auto dir = std::filesystem::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ini::IniFile file;
    file.setValue("PORTS", "COM1", "/dev/ttyS0");
    ASSERT_TRUE(file.save(dir / "vkwin.ini"));
    EXPECT_EQ(ini::IniFile::load(dir / "vkwin.ini").value("ports", "com1"), "/dev/ttyS0");
    EXPECT_TRUE(ini::IniFile::load(dir / "absent.ini").sections().empty());
    EXPECT_FALSE(file.save(dir / "no-such-dir" / "vkwin.ini"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
    std::filesystem::remove_all(dir);
}

TEST(IniFile, WindowsDirectoryComesFromTheEnvironmentOrTheUsersConfig) {
    const std::string saved = std::getenv("VKWIN_WINDIR") ? std::getenv("VKWIN_WINDIR") : "";
    ::setenv("VKWIN_WINDIR", "/tmp/windir", 1);
    EXPECT_EQ(ini::vkwinIniPath(), std::filesystem::path("/tmp/windir/vkwin.ini"));
    ::setenv("VKWIN_WINDIR", "", 1);
    ::setenv("HOME", "/home/tech", 1);
    EXPECT_EQ(ini::windowsDirectory(), std::filesystem::path("/home/tech/.config/velkor"));
    ::setenv("VKWIN_WINDIR", saved.c_str(), 1);
}

}  // namespace
