#include <gtest/gtest.h>

#include "platform/win/registry.h"

namespace {

const char* const sample =
    "\xEF\xBB\xBFREGEDIT4\r\n"
    "\r\n"
    "; a Windows NT machine, in part\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\Description\\System]\r\n"
    "\"SystemBiosDate\"=\"01/15/96\"\r\n"
    "\"SystemBiosVersion\"=hex(7):41,4d,49,42,49,4f,53,00,56,32,00,00\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\Description\\System\\MultifunctionAdapter\\1]\r\n"
    "\"Identifier\"=\"ISA\"\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\Description\\System\\MultifunctionAdapter\\0]\r\n"
    "\"Identifier\"=\"PCI\"\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\Description\\System\\MultifunctionAdapter\\10]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DeviceMap\\Video]\r\n"
    "\"\\\\Device\\\\Video0\"="
    "\"\\\\REGISTRY\\\\Machine\\\\System\\\\ControlSet001\\\\Services\\\\mga64\\\\Device0\"\r\n"
    "\"MaxObjectNumber\"=dword:00000001\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "\"Long\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Gone\"=-\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"Ignored\"=\"yes\"\r\n";

std::unique_ptr<win::Registry> load(const char* text) {
    std::string error;
    auto registry = win::parseRegedit4(text, error);
    EXPECT_TRUE(registry) << error;
    return registry;
}

TEST(Registry, ReadsStringsWithoutRegardToCaseAndValueNamesWithBackslashes) {
    const auto registry = load(sample);
    ASSERT_TRUE(registry);
    std::string text;
    ASSERT_TRUE(registry->readString("hardware\\DESCRIPTION\\system\\", "systembiosdate", text));
    EXPECT_EQ(text, "01/15/96");
    ASSERT_TRUE(registry->readString("HARDWARE\\Description\\System", "", text));
    EXPECT_EQ(text, "default");
    ASSERT_TRUE(registry->readString("HARDWARE\\DeviceMap\\Video\\", "\\Device\\Video0", text));
    EXPECT_EQ(text, "\\REGISTRY\\Machine\\System\\ControlSet001\\Services\\mga64\\Device0");
    ASSERT_TRUE(registry->readString("HARDWARE\\DeviceMap\\Video", "Quote", text));
    EXPECT_EQ(text, "say \"hi\"");

    EXPECT_FALSE(registry->readString("HARDWARE\\DeviceMap\\Video", "Gone", text));
    EXPECT_FALSE(registry->readString("HARDWARE\\DeviceMap\\Video", "Device\\Video0", text));
    EXPECT_FALSE(registry->readString("HARDWARE\\DeviceMap\\Nothing", "x", text));
    EXPECT_FALSE(registry->openKey("Software\\Other")) << "keys of other roots are read past";
    EXPECT_TRUE(text.empty());
}

TEST(Registry, ValuesKeepTheirTypeAndBytes) {
    const auto registry = load(sample);
    ASSERT_TRUE(registry);
    const win::RegistryKey* video = registry->openKey("HARDWARE\\DeviceMap\\Video");
    ASSERT_NE(video, nullptr);
    const win::RegistryValue* number = video->findValue("maxobjectnumber");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->type, win::reg_type::Dword);
    EXPECT_EQ(number->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    const win::RegistryValue* joined = video->findValue("Long");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->type, win::reg_type::Binary);
    EXPECT_EQ(joined->data, (std::vector<std::uint8_t>{1, 2, 3, 4})) << "a line continued with a backslash";
}

TEST(Registry, MultiStringItems) {
    const auto registry = load(sample);
    ASSERT_TRUE(registry);
    std::string text;
    ASSERT_TRUE(registry->readMultiStringItem("HARDWARE\\Description\\System", "SystemBiosVersion", 0, text));
    EXPECT_EQ(text, "AMIBIOS");
    ASSERT_TRUE(registry->readMultiStringItem("HARDWARE\\Description\\System", "SystemBiosVersion", 1, text));
    EXPECT_EQ(text, "V2");
    EXPECT_FALSE(
        registry->readMultiStringItem("HARDWARE\\Description\\System", "SystemBiosVersion", 2, text));
    EXPECT_FALSE(registry->readMultiStringItem("HARDWARE\\Description\\System", "Missing", 0, text));
}

TEST(Registry, EnumeratesSubkeysByNameAndValuesInOrder) {
    const auto registry = load(sample);
    ASSERT_TRUE(registry);
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 0;
         registry->enumSubkey("HARDWARE\\Description\\System\\MultifunctionAdapter", i, name); ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "10"}));
    EXPECT_TRUE(name.empty()) << "the name is emptied at the end";

    std::vector<std::string> values;
    win::RegistryValue value;
    for (std::size_t i = 0; registry->enumValue("HARDWARE\\DeviceMap\\Video", i, value); ++i) {
        values.push_back(value.name);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"\\Device\\Video0", "MaxObjectNumber", "Quote", "Long"}));
    EXPECT_FALSE(registry->enumSubkey("No\\Such\\Key", 0, name));
}

TEST(Registry, StringReadsFollowTheStoredBytes) {
    win::Registry registry;
    auto& key = registry.createKey("A\\B");
    key.setString("Empty", "");
    key.setDword("Number", 0x41424344);
    key.setValue(win::RegistryValue{"Nothing", win::reg_type::Binary, {}});
    std::string text;
    EXPECT_TRUE(registry.readString("a\\b", "Empty", text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(registry.readString("a\\b", "Number", text));
    EXPECT_EQ(text, "DCBA");
    EXPECT_FALSE(registry.readString("a\\b", "Nothing", text)) << "a value of no bytes gives nothing";
    key.setString("empty", "again");
    ASSERT_TRUE(registry.readString("a\\b", "EMPTY", text));
    EXPECT_EQ(text, "again") << "setting a value of the same name replaces it";
}

TEST(Registry, MalformedTextIsRefusedWithTheLine) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* error;
    };
    for (const Case& c : {
             Case{"", "the file is empty"},
             Case{"[HKEY_LOCAL_MACHINE\\X]\n", "line 1: the file does not begin with REGEDIT4"},
             Case{"REGEDIT4\n[HKEY_LOCAL_MACHINE\\X\n", "line 2: key name without closing bracket"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"=b\n",
                  "line 3: value data is not a string, dword: or hex: form"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"=dword:123456789\n",
                  "line 3: value data is not a string, dword: or hex: form"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:1,2,xyz\n",
                  "line 3: value data is not a string, dword: or hex: form"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"\"b\"\n", "line 3: value without '='"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"open\n", "line 3: value name without closing quote"},
             Case{"REGEDIT4\n\njunk\n", "line 3: neither a key, a value nor a comment"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,02,\\\n", "line 3: the file ends inside a value"},
             Case{"REGEDIT4\n[HKLM\\X]\n\"a\"=hex:01,02,\\\n  03,\\\n",
                  "line 3: the file ends inside a value"},
             Case{"REGEDIT4\r\n[HKLM\\X]\r\n\"a\"=hex(7):41,42",
                  "line 3: the file ends in the middle of a line"},
             Case{"MZ\x90\0\x03\0\0\0"sv, "the file holds binary data, not REGEDIT4 text"},
         }) {
        std::string error;
        EXPECT_FALSE(win::parseRegedit4(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
