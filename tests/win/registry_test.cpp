#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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
             Case{"\xFF\xFEW\0i\0n\0d\0o\0w\0s\0"sv,
                  "it is a Unicode export (\"Windows Registry Editor Version 5.00\", what regedit saves by "
                  "default): export it again with the type \"Win9x/NT4 Registration Files (*.reg)\", which "
                  "saves it as REGEDIT4"},
             Case{
                 "REGEDIT4\r[HKLM\\X]\r\"a\"=\"b\"\r",
                 "its lines end with a carriage return alone: save it with Windows (CR LF) or Unix (LF) line "
                 "ends"},
         }) {
        std::string error;
        EXPECT_FALSE(win::parseRegedit4(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A key listed twice, keys out of order, a value set twice: read as one registry, the subkeys in name
// order, each value once, the later setting in the place of the first.
TEST(Registry, KeysListedTwiceOrOutOfOrderReadAsOne) {
    const auto registry = load(
        "REGEDIT4\n"
        "[HKEY_LOCAL_MACHINE\\Enum\\zeta]\n"
        "\"First\"=\"1\"\n"
        "\"Second\"=\"2\"\n"
        "[HKEY_LOCAL_MACHINE\\Enum\\Alpha\\Inner]\n"
        "\"Deep\"=\"yes\"\n"
        "[HKEY_LOCAL_MACHINE\\ENUM\\ZETA]\n"
        "\"first\"=\"one again\"\n"
        "\"Third\"=\"3\"\n"
        "[HKEY_LOCAL_MACHINE\\Enum\\Beta]\n"
        "[HKEY_LOCAL_MACHINE\\enum\\alpha\\Other]\n");
    ASSERT_TRUE(registry);
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 0; registry->enumSubkey("Enum", i, name); ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "zeta"}));
    names.clear();
    for (std::size_t i = 0; registry->enumSubkey("Enum\\Alpha", i, name); ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Inner", "Other"}));
    std::vector<std::string> values;
    win::RegistryValue value;
    for (std::size_t i = 0; registry->enumValue("Enum\\Zeta", i, value); ++i) {
        values.push_back(value.name + "=" + std::string(value.data.begin(), value.data.end() - 1));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"first=one again", "Second=2", "Third=3"}));
    std::string text;
    EXPECT_TRUE(registry->readString("enum\\ALPHA\\inner", "deep", text));
    EXPECT_EQ(text, "yes");
}

// Reading costs work in proportion to the keys, however a file orders them: 20,000 subkeys of one key
// listed backwards once took a comparison with each key already read (some 200 million).
TEST(Registry, ManySubkeysOfOneKeyCostWorkInProportionToTheirNumber) {
    constexpr int kKeys = 20000;
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "in order");
        std::string text = "REGEDIT4\n";
        for (int i = 0; i < kKeys; ++i) {
            char key[80];
            std::snprintf(key, sizeof key, "[HKEY_LOCAL_MACHINE\\Enum\\Root\\%06d]\n\"Class\"=\"Ports\"\n",
                          backwards ? kKeys - 1 - i : i);
            text += key;
        }
        const std::uint64_t before = win::registryNameComparisons();
        const auto registry = load(text.c_str());
        const std::uint64_t work = win::registryNameComparisons() - before;
        ASSERT_TRUE(registry);
        EXPECT_LT(work, 40u * kKeys) << "name comparisons";
        std::string name;
        ASSERT_TRUE(registry->enumSubkey("Enum\\Root", 0, name));
        EXPECT_EQ(name, "000000");
        ASSERT_TRUE(registry->enumSubkey("Enum\\Root", kKeys - 1, name));
        EXPECT_EQ(name, std::to_string(kKeys - 1).insert(0, 6 - std::to_string(kKeys - 1).size(), '0'));
        std::string value;
        EXPECT_TRUE(registry->readString("Enum\\Root\\012345", "Class", value));
    }
}

// Bounds: a value of more than 1 MB, a key deeper than 512 levels.
TEST(Registry, TextBeyondTheBoundsIsRefused) {
    std::string huge = "REGEDIT4\n[HKLM\\X]\n\"Big\"=hex:";
    for (std::size_t i = 0; i <= win::kMaxRegistryValueBytes; ++i) {
        huge += i == 0 ? "00" : ",00";
    }
    huge += "\n";
    std::string deep = "REGEDIT4\n[HKLM";
    for (std::size_t i = 0; i <= win::kMaxRegistryKeyDepth; ++i) {
        deep += "\\k";
    }
    deep += "]\n";
    std::string bigString =
        "REGEDIT4\n[HKLM\\X]\n\"Big\"=\"" + std::string(win::kMaxRegistryValueBytes, 'x') + "\"\n";
    for (const auto& [text, why] : std::vector<std::pair<std::string, std::string>>{
             {huge, "line 3: a value of more than 1 MB"},
             {bigString, "line 3: a value of more than 1 MB"},
             {deep, "line 2: a key more than 512 levels deep"}}) {
        std::string error;
        EXPECT_FALSE(win::parseRegedit4(text, error));
        EXPECT_EQ(error, why);
    }
}

// The keys held are bounded. A file that returns again and again to keys it listed before (two deep
// branches in turn) holds each key once, instead of a new branch for each of its lines; a file of more
// distinct keys than the bound is refused by name rather than by the memory running out.
TEST(Registry, KeysHeldAreBounded) {
    std::string branchA = "[HKEY_LOCAL_MACHINE";
    std::string branchB = "[HKEY_LOCAL_MACHINE\\B";
    branchA += "\\A";
    for (int level = 1; level < 500; ++level) {
        branchA += "\\k";
        branchB += "\\k";
    }
    branchA += "]\n\"v\"=\"a\"\n";
    branchB += "]\n\"v\"=\"b\"\n";
    std::string alternating = "REGEDIT4\n";
    for (int line = 0; line < 1000; ++line) {
        alternating += line % 2 == 0 ? branchA : branchB;
    }
    std::string error;
    const auto registry = win::parseRegedit4(alternating, error, 1000);
    ASSERT_TRUE(registry) << error;
    std::string deepest = "A";
    for (int level = 1; level < 500; ++level) {
        deepest += "\\k";
    }
    std::string text;
    EXPECT_TRUE(registry->readString(deepest, "v", text));
    EXPECT_EQ(text, "a");
    std::string name;
    EXPECT_FALSE(registry->enumSubkey("", 2, name)) << "A and B, once each";

    std::string distinct = "REGEDIT4\n";
    for (int key = 0; key < 1100; ++key) {
        distinct += "[HKLM\\Enum\\" + std::to_string(key) + "]\n";
    }
    EXPECT_FALSE(win::parseRegedit4(distinct, error, 1000));
    EXPECT_EQ(error, "line 1001: too many keys (more than 1000)");
    EXPECT_EQ(win::kMaxRegistryKeys, 2'000'000u);
}

// A file is refused by its kind and size before anything is read from it, and a FIFO is not waited on.
TEST(RegistryFile, FilesThatCannotServeAreRefusedUnread) {
    char pattern[] = "/tmp/vk-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const auto fifo = dir / "fifo.reg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto large = dir / "large.reg";
    { std::ofstream(large) << "REGEDIT4\n"; }
    std::filesystem::resize_file(large, win::kMaxRegistryFileBytes + 1);  // sparse: nothing is written
    const auto good = dir / "good.reg";
    std::ofstream(good) << "REGEDIT4\n[HKLM\\A]\n\"B\"=\"c\"\n";
    const auto cut = dir / "cut.reg";
    std::ofstream(cut) << "REGEDIT4\n[HKLM\\A]\n\"B\"=\"c\"";
    const auto unicode = dir / "unicode.reg";
    std::ofstream(unicode, std::ios::binary) << std::string("\xFF\xFEW\0i\0n\0", 8);
    const auto crOnly = dir / "cr.reg";
    std::ofstream(crOnly, std::ios::binary) << "REGEDIT4\r[HKLM\\A]\r\"B\"=\"c\"\r";
    for (const auto& [path, why] : std::vector<std::pair<std::filesystem::path, std::string>>{
             {fifo, "it is not a plain file"},
             {"/dev/null", "it is not a plain file"},
             {dir, "it is a directory"},
             {large, "it is larger than 128 MB"},
             {cut, "line 3: the file ends in the middle of a line"},
             {unicode,
              "it is a Unicode export (\"Windows Registry Editor Version 5.00\", what regedit saves "
              "by default): export it again with the type \"Win9x/NT4 Registration Files (*.reg)\", "
              "which saves it as REGEDIT4"},
             {crOnly,
              "its lines end with a carriage return alone: save it with Windows (CR LF) or Unix (LF) "
              "line ends"},
             {dir / "missing.reg", "No such file or directory"}}) {
        SCOPED_TRACE(path.string());
        std::string error;
        EXPECT_FALSE(win::readRegedit4File(path.c_str(), error));
        EXPECT_EQ(error, why);
    }
    std::string error;
    const auto registry = win::readRegedit4File(good.c_str(), error);
    ASSERT_TRUE(registry) << error;
    std::string text;
    EXPECT_TRUE(registry->readString("A", "B", text));
    EXPECT_EQ(text, "c");
    std::filesystem::remove_all(dir);
}

}  // namespace
