// The hardware collection of both agents: whole runs against a Windows 95 and a Windows NT registry,
// each rule's edge cases on small registries, and a run on this machine's own facts.

// Case tables leave trailing members at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "agent/devprobe_calls.h"
#include "agent/hardware_common.h"
#include "agent/numbers.h"
#include "agent/speed_tables.h"
#include "agent/system_services.h"
#include "platform/win/machine_facts.h"
#include "tests/agent/agent_fixture.h"

namespace {

using agent::Variant;
using agent_test::AgentTest;
using agent_test::fixedDrive;
namespace fs = std::filesystem;

using Fields = std::vector<std::pair<std::string, std::optional<std::string>>>;  // nullopt: not written

// Test record that keeps every write the collection makes. Text and numbers both end in keep(),
// which files the value under the upper-cased field name, so get() matches names in any case. A
// field written twice keeps its last value in fields but appears twice in order.
class KeptRecord : public agent::HardwareRecord {
public:
    // Last value written for each upper-cased field name; a field that was never written has no
    // entry at all.
    std::map<std::string, std::string> fields;
    // One entry per write, in call order, so repeated writes of a field show up as repeated names.
    std::vector<std::string> order;

    // The cast truncates toward zero, so 66.9 is stored as "66"; the result is kept as decimal
    // text like any other field.
    void putNumber(const char* field, double number) override {
        keep(field, std::to_string(static_cast<long long>(number)));
    }
    // Returns nullopt for a field never written and the stored text otherwise, so tests can tell a
    // field that was left out from one written empty.
    std::optional<std::string> get(const std::string& field) const {
        const auto it = fields.find(upperName(field));
        return it == fields.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

protected:
    // The protected hook through which every text write of HardwareRecord reaches this record.
    void storeText(const char* field, const std::string& text) override { keep(field, text); }

private:
    // Each byte goes through unsigned char before toupper, because passing a negative char (a byte
    // of 0x80 or above) to toupper is undefined.
    static std::string upperName(std::string name) {
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return name;
    }
    void keep(const char* field, const std::string& text) {
        fields[upperName(field)] = text;
        order.push_back(upperName(field));
    }
};

// NetBIOS adapter status of Ethernet type carrying the given six-byte address, for the fake
// netbios service.
win::AdapterStatus ethernet(std::array<std::uint8_t, 6> address) {
    return {win::adapter_type::Ethernet, address};
}

// Fake network card with a medium and an address; every other member, addressWorks among them,
// keeps its default.
FakeCard card(std::uint32_t medium, std::vector<std::uint8_t> address) {
    FakeCard c;
    c.medium = medium;
    c.address = std::move(address);
    return c;
}

// Reads one column of the current row of a produced table as text, looked up by its name.
std::string field(xbase::Table& table, const char* name) {
    return table.getString(table.requireField(name));
}

// A value of nullopt means the column must be blank; on failure the message shows what the column
// actually holds.
void expectRecord(xbase::Table& hw, const Fields& expected) {
    for (const auto& [name, value] : expected) {
        if (value) {
            EXPECT_EQ(field(hw, name.c_str()), *value) << name;
        } else {
            EXPECT_TRUE(hw.isBlank(hw.requireField(name))) << name << " holds " << field(hw, name.c_str());
        }
    }
}

// Converts the system's memory total with half-even rounding, the same value the agent is expected
// to write to EXT_MEM when the real memory service is used.
std::uint64_t systemMemoryKilobytes() {
    std::uint64_t total = 0;
    EXPECT_TRUE(agent::systemMemoryStatus(total));
    return agent::divideRoundingHalfEven(total, 1000);
}

// A whole Roamscan run on the Windows 95 registry file with faked memory, drives, NetBIOS adapters
// and tick counter, checked field by field in HW95.dbf.
TEST_F(AgentTest, Windows95Machine) {
    registry = [] { return agent_test::fixtureRegistry("windows95.reg"); };
    memory = [](std::uint64_t& total) {
        // 8,000,000,500 / 1000 = 8,000,000.5. Half-even rounding keeps the even 8000000 that
        // EXT_MEM expects; rounding half up would give 8000001.
        total = 8'000'000'500ull;
        return true;
    };
    drives.drives = {fixedDrive("C:\\"), [] {
                         FakeDrive cd;
                         cd.root = "D:\\";
                         cd.type = win::DriveType::CdRom;
                         return cd;
                     }()};
    // The first adapter's address ends in 00 and the second's does not, so NODE_ADDR expects the
    // second. This is the rule Windows95NodeAddress spells out.
    netbios.lanas = {0, 1};
    netbios.statuses[0] = ethernet({0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x00});
    netbios.statuses[1] = ethernet({0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D});
    // The CPU is a Pentium, so its own table turns the 1000 ms loop into 66 MHz. pentiumMhz gives
    // 66 from 1000 up to 1099.
    ticks.scripted = {7000, 8000};  // 1000 ms
    // The number after VKA= names the table the run writes: VKA=95 gives HW95.dbf, just as VKA=40
    // gives HW40.dbf below.
    ASSERT_EQ(run(Variant::Roamscan, "VKA=95"), 0);
    auto hw = hardwareTable("HW95.dbf");
    expectRecord(*hw,
                 {
                     {"BIOS_DATE", "AMI 07/15/95"},
                     {"NODE_ADDR", "00A0241B2C3D"},
                     {"DOS_VER", "Windows 95"},
                     {"LOGIN", "jsmith"},
                     {"LAN_CARD", "3Com EtherLink III ISA (3C509b-TPO) in PnP mode with a"},  // cut to 55
                     {"TCPIP", "192.168.10.25"},
                     {"DRIVE_TYPE", "47,CD-ROM"},
                     {"CPU", "Pentium"},
                     {"CPU_SPEED", "66"},
                     {"BUS", "PCI/ISA"},
                     {"MOUSE", "Standard PS/2 Port M"},
                     {"MOUSE_VER", "Win 95"},
                     {"VIDEO", "S3 Trio32/64 PCI (73"},
                     {"KEYBOARD", "Standard 1"},
                     {"SER_PORTS", "2"},
                     {"GAM_PORTS", "1"},
                     {"PAR_PORTS", "1"},
                     {"EXT_MEM", "8000000"},
                     {"EXP_MEM", "0"},
                     {"NET_ADDR", std::nullopt},
                 });
}

// A whole Nodescan run where the registry comes from a file named by VK_REGISTRY. The network
// cards are faked, and one of them cannot report its address.
TEST_F(AgentTest, WindowsNtMachineFromTheRegistryFile) {
    machineServices = true;  // VK_REGISTRY names the file; memory is the system's
    // setenv returns 0 on success. The variable is removed before the exit status is asserted, so
    // a failed run cannot leave it set for later tests.
    ASSERT_EQ(setenv("VK_REGISTRY", agent_test::fixturePath("windowsnt.reg").c_str(), 1), 0);
    drives.drives = {fixedDrive("C:\\"), [] {
                         FakeDrive cd;
                         cd.root = "E:\\";
                         cd.type = win::DriveType::CdRom;
                         return cd;
                     }()};
    // Two Ethernet cards with working addresses around a Token Ring card whose address query
    // fails. NODE_ADDR expects the third card's address.
    cards.cards["El90x1"] = card(win::medium::Ethernet, {0x00, 0x60, 0x08, 0x11, 0x22, 0x33});
    cards.cards["IbmTok1"] = card(win::medium::TokenRing, {});
    cards.cards["IbmTok1"].addressWorks = false;
    cards.cards["E100B1"] = card(win::medium::Ethernet, {0x00, 0xa0, 0xc9, 0x44, 0x55, 0x66});
    // 600 ms is the last loop time in pentiumMhz's 120 MHz band, matching the CPU_SPEED of 120
    // expected for this Pentium.
    ticks.scripted = {0, 600};
    const int status = run(Variant::Nodescan, "VKA=40");
    unsetenv("VK_REGISTRY");
    ASSERT_EQ(status, 0);
    auto hw = hardwareTable("HW40.dbf");
    // GAM_PORTS and EXP_MEM are never written by this variant. EXT_MEM follows the real system's
    // memory because machineServices is on.
    expectRecord(*hw, {
                          {"BIOS_DATE", "COMPAQ 09/12/97"},
                          {"DOS_VER", "Windows NT 4.0"},
                          {"LOGIN", "Administrator"},
                          {"LAN_CARD", "3Com Fast EtherLink XL Adapter (3C905)"},
                          {"DRIVE_TYPE", "QUANTUM FIREBALL1080,CD-ROM"},
                          {"CPU", "Pentium"},
                          {"CPU_SPEED", "120"},
                          {"KEYBOARD", "XT_83KEY_A"},
                          {"MOUSE", "MICROSOFT SERIAL MOU"},
                          {"MOUSE_VER", "NT"},
                          {"SER_PORTS", "2"},
                          {"PAR_PORTS", "1"},
                          {"BUS", "PCI/ISA"},
                          {"VIDEO", "mga64"},
                          {"EXT_MEM", std::to_string(systemMemoryKilobytes())},
                          {"NODE_ADDR", "00A0C9445566"},
                          {"TCPIP", "10.0.0.7"},
                          {"GAM_PORTS", std::nullopt},
                          {"EXP_MEM", std::nullopt},
                      });
    // All three cards are opened in this order, including the one whose address query fails.
    EXPECT_EQ(cards.opened, (std::vector<std::string>{"El90x1", "IbmTok1", "E100B1"}));
}

// Each case gives VK_REGISTRY a file that cannot be read as a registry. Both variants must then
// exit with 1, show one stop message each naming the file and the reason, and leave no data file
// behind.
TEST_F(AgentTest, ARegistryFileThatCannotServeEndsTheAgentWithoutAResult) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why;
    };
    // Returns a maker that writes the given bytes in binary mode, so no line ending is translated.
    // The stream is closed at the end of the statement, before the run reads the file.
    const auto write = [](std::string content) {
        return [content](const fs::path& path) { std::ofstream(path, std::ios::binary) << content; };
    };
    const std::string windowsNt = readFile(agent_test::fixturePath("windowsnt.reg"));
    // For the cut case: "hex(7):" is 7 characters and 5 more are kept, so the file stops partway
    // into that value's data.
    const std::vector<Case> cases{
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, "it is a directory"},
        {"missing", [](const fs::path&) {}, "No such file or directory"},
        {"empty", write(""), "the file is empty"},
        {"binary", write(std::string("MZ\x90\0\x03\0\0\0\x04\0", 10)), "binary data"},
        {"cut inside a value", write(windowsNt.substr(0, windowsNt.find("hex(7):") + 12)),
         "the file ends in the middle of a line"},
        {"cut after its first line", write("REGEDIT4\r\n"), "holds no key of HKEY_LOCAL_MACHINE"},
    };
    machineServices = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name in the agent directory, so files from earlier cases do
        // not collide.
        const fs::path file = agentDirectory() / (std::string(c.name) + ".reg");
        c.make(file);
        ASSERT_EQ(setenv("VK_REGISTRY", file.c_str(), 1), 0);
        // Cleared for each case, so the size check below counts only this case's two runs.
        messages.shown.clear();
        // One run with a table number and QUIET, one with no arguments at all. The size check of 2
        // requires both to show the message, so QUIET does not suppress it.
        const int withNumber = run(Variant::Nodescan, "VKA=40 QUIET");
        const int withoutNumber = run(Variant::Roamscan, "");
        unsetenv("VK_REGISTRY");
        EXPECT_EQ(withNumber, 1);
        EXPECT_EQ(withoutNumber, 1);
        ASSERT_EQ(messages.shown.size(), 2u);
        for (const auto& message : messages.shown) {
            // rfind at position 0 tests that the text starts with this prefix.
            EXPECT_EQ(message.text.rfind("The registry file '" + file.string() + "' cannot be used: ", 0), 0u)
                << message.text;
            EXPECT_NE(message.text.find(c.why), std::string::npos) << message.text;
            EXPECT_EQ(message.title, "I/O Error");
            EXPECT_EQ(message.icon, agent::MessageIcon::Stop);
        }
        // A registry that cannot be used produces no table at all, not even an empty one.
        EXPECT_TRUE(dataFiles().empty());
    }
}

// Each speed table maps a loop time in ms to a MHz value in bands, with longer loops giving slower
// speeds. The cases sit on both sides of band edges. In pentiumMhz an edge value opens the slower
// band (404 gives 200, 405 gives 180). In roamscanMhz and nodescanMhz the edge stays in the faster
// band (1890 gives 66, 1891 gives 50).
TEST(SpeedTables, Boundaries) {
    const std::vector<std::tuple<int (*)(std::uint32_t), std::uint32_t, int>> cases{
        {agent::pentiumMhz, 0, 200},     {agent::pentiumMhz, 404, 200},  {agent::pentiumMhz, 405, 180},
        {agent::pentiumMhz, 415, 180},   {agent::pentiumMhz, 416, 166},  {agent::pentiumMhz, 485, 150},
        {agent::pentiumMhz, 525, 133},   {agent::pentiumMhz, 535, 133},  {agent::pentiumMhz, 536, 120},
        {agent::pentiumMhz, 600, 120},   {agent::pentiumMhz, 650, 100},  {agent::pentiumMhz, 740, 90},
        {agent::pentiumMhz, 999, 75},    {agent::pentiumMhz, 1000, 66},  {agent::pentiumMhz, 1099, 66},
        {agent::pentiumMhz, 1100, 60},   {agent::roamscanMhz, 0, 120},   {agent::roamscanMhz, 1399, 120},
        {agent::roamscanMhz, 1400, 100}, {agent::roamscanMhz, 1550, 75}, {agent::roamscanMhz, 1789, 75},
        {agent::roamscanMhz, 1790, 66},  {agent::roamscanMhz, 1890, 66}, {agent::roamscanMhz, 1891, 50},
        {agent::roamscanMhz, 2301, 40},  {agent::roamscanMhz, 2701, 33}, {agent::roamscanMhz, 3200, 33},
        {agent::roamscanMhz, 3201, 25},  {agent::nodescanMhz, 0, 120},   {agent::nodescanMhz, 1199, 120},
        {agent::nodescanMhz, 1200, 100}, {agent::nodescanMhz, 1350, 75}, {agent::nodescanMhz, 1600, 66},
        {agent::nodescanMhz, 1750, 50},  {agent::nodescanMhz, 2499, 50}, {agent::nodescanMhz, 2500, 40},
        {agent::nodescanMhz, 3000, 33},  {agent::nodescanMhz, 3500, 33}, {agent::nodescanMhz, 3501, 25},
    };
    // The loop time is printed on failure, since the expected MHz alone does not identify which
    // case failed.
    for (const auto& [table, loop, mhz] : cases) {
        EXPECT_EQ(table(loop), mhz) << loop;
    }
}

// Collections run straight on a registry built for the case, with the fake machine behind the probe
// library, into a record that keeps every write.
class Collection : public AgentTest {
protected:
    // The registry, probe library and input exist only during this call. The input holds pointers
    // to them, so only the filled record is returned. The faked memory total of 2,500 is 2.5 after
    // dividing by 1000, and half-even rounding makes it the Ext_Mem of "2" that the empty-registry
    // cases expect.
    KeptRecord collect(Variant variant, const std::function<void(win::Registry&)>& build,
                       std::uint32_t loopTime = 0, bool cdromSeen = false) {
        win::Registry registry;
        build(registry);
        agent::DevprobeCalls devprobe(agentDirectory());
        agent::CollectionInput input;
        input.loopTime = loopTime;
        input.cdromSeen = cdromSeen;
        input.devprobe = &devprobe;
        input.registry = &registry;
        input.memoryStatus = [](std::uint64_t& total) {
            total = 2'500;
            return true;
        };
        KeptRecord record;
        agent::collectHardware(variant, input, record);
        return record;
    }
    // nullopt expects the field never to have been written; "" expects it written empty.
    void expect(const KeptRecord& record, const Fields& fields) {
        for (const auto& [name, value] : fields) {
            EXPECT_EQ(record.get(name), value) << name;
        }
    }
};

// Windows 95 board key from which these tests serve BiosDate, BiosName, CPU and BusType.
const char* const kBoard = "Enum\\Root\\*PNP0C01\\0000";

// The date is trimmed, and a BIOS maker name is shortened to a leading maker word, matched without
// regard to case ("america" still gives AMI). The result is cut to 20 characters: "Phoenix " is 8,
// leaving 12 of the long date, "a date far t". A name without a date gives "Phoenix " with its
// space. With neither value the field is not written.
TEST_F(Collection, Windows95BiosDate) {
    struct Case {
        std::optional<std::string> date, name;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"01/02/96", std::nullopt, "01/02/96"},
        {" 01/02/96 ", "AMERICAN MEGATRENDS", "AMI 01/02/96"},
        {"01/02/96", "america", "AMI 01/02/96"},
        {" 01/02/96", " Award Software Inc.", "Award 01/02/96"},
        {"01/02/96", "Phoenix Technologies", "Phoenix 01/02/96"},
        {"a date far too long for the field", "Phoenix", "Phoenix a date far t"},
        {std::nullopt, "Phoenix", "Phoenix "},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const KeptRecord record = collect(Variant::Roamscan, [&](win::Registry& r) {
            auto& board = r.createKey(kBoard);
            if (c.date)
                board.setString("BiosDate", *c.date);
            if (c.name)
                board.setString("BiosName", *c.name);
        });
        EXPECT_EQ(record.get("Bios_Date"), c.expected) << c.name.value_or("(no name)");
    }
}

// The node address is the first adapter address not ending in 00. If every address ends in 00, the
// last one is used. An adapter whose status call fails ends the walk with what was found so far,
// and no adapter at all gives an empty field.
TEST_F(Collection, Windows95NodeAddress) {
    struct Case {
        const char* why;
        std::vector<std::uint8_t> lanas;
        std::map<std::uint8_t, win::AdapterStatus> statuses;
        std::map<std::uint8_t, std::uint8_t> failing;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no adapter", {}, {}, {}, ""},
        {"the only address ends with 00", {0}, {{0, ethernet({1, 2, 3, 4, 5, 0})}}, {}, "010203040500"},
        {"every address ends with 00: the last",
         {0, 1},
         {{0, ethernet({1, 2, 3, 4, 5, 0})}, {1, ethernet({9, 8, 7, 6, 5, 0})}},
         {},
         "090807060500"},
        {"the first not ending with 00",
         {0, 1, 2},
         {{0, ethernet({1, 2, 3, 4, 5, 0})},
          {1, ethernet({0xAB, 0xCD, 0xEF, 1, 2, 3})},
          {2, ethernet({7, 7, 7, 7, 7, 7})}},
         {},
         "ABCDEF010203"},
        {"a failing adapter ends the walk",
         {0, 1},
         {{0, ethernet({1, 2, 3, 4, 5, 0})}, {1, ethernet({7, 7, 7, 7, 7, 7})}},
         {{1, win::nrc::SystemError}},
         "010203040500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // These members of the fixture's fake NetBIOS are replaced whole for each case, so nothing
        // carries over between cases.
        netbios.lanas = c.lanas;
        netbios.statuses = c.statuses;
        netbios.statusCodes = c.failing;
        const KeptRecord record = collect(Variant::Roamscan, [](win::Registry&) {});
        EXPECT_EQ(record.get("Node_Addr"), c.expected) << "written even when empty";
    }
}

// Windows 95 field rules, one small registry per case, run through Roamscan with the given loop
// time and CD-ROM flag.
TEST_F(Collection, Windows95Rules) {
    struct Case {
        const char* why;
        std::function<void(win::Registry&)> build;
        std::uint32_t loop;
        bool cdrom;
        Fields expected;
    };
    // Creates a device key with a Class value and, unless description is nullptr, a DeviceDesc
    // value.
    const auto device = [](win::Registry& r, const std::string& key, const char* cls,
                           const char* description) {
        auto& k = r.createKey(key);
        k.setString("Class", cls);
        if (description != nullptr)
            k.setString("DeviceDesc", description);
    };
    const std::vector<Case> cases{
        {"an empty registry",
         [](win::Registry&) {},
         0,
         false,
         {{"Dos_Ver", "Windows 95"},
          {"Mouse_Ver", "Win 95"},
          {"CPU_Speed", "120"},
          {"Ser_Ports", "0"},
          {"Gam_Ports", "0"},
          {"Par_Ports", "0"},
          {"Ext_Mem", "2"},
          {"CPU", std::nullopt},
          {"Bus", std::nullopt},
          {"Login", std::nullopt},
          {"Lan_Card", std::nullopt},
          {"TCPIP", std::nullopt},
          {"Drive_Type", std::nullopt},
          {"Mouse", std::nullopt},
          {"Video", std::nullopt},
          {"Keyboard", std::nullopt}}},
        {"another processor, its own table; no ISA rule",
         [](win::Registry& r) {
             // The name is cut to 20 characters ("486DX2 with a rather"). At 1890 ms the
             // non-Pentium table gives 66, where pentiumMhz would give 60. The second createKey
             // reaches the same key, since both CPU and Bus are expected from it.
             r.createKey(kBoard).setString("CPU", "486DX2 with a rather long name");
             r.createKey(kBoard).setString("BusType", "ISA");
         },
         1890,
         false,
         {{"CPU", "486DX2 with a rather"}, {"CPU_Speed", "66"}, {"Bus", "ISA"}}},
        {"a Pentium on PCI keeps its bus",
         [](win::Registry& r) {
             // "pentium(r)" in lower case is still taken as a Pentium: 1100 ms is where pentiumMhz
             // drops to 60.
             r.createKey(kBoard).setString("CPU", "pentium(r)");
             r.createKey(kBoard).setString("BusType", "PCI");
         },
         1100,
         false,
         {{"CPU_Speed", "60"}, {"Bus", "PCI"}}},
        {"network card from *PNP80D6 when Net has only dial-up and blank ones",
         [&](win::Registry& r) {
             // A dial-up entry and one whose description is only spaces are both passed over under
             // Net, so the card name comes from the *PNP80D6 key.
             device(r, "Enum\\Root\\Net\\0000", "Net", "Dial-Up Adapter");
             device(r, "Enum\\Root\\Net\\0001", "Net", "   ");
             device(r, "Enum\\Root\\*PNP80D6\\0000", "Net", "Novell NE2000");
         },
         0,
         false,
         {{"Lan_Card", "Novell NE2000"}}},
        {"TCP/IP without an address passes on",
         [](win::Registry& r) {
             r.createKey("System\\CurrentControlSet\\Services\\Class\\NetTrans\\0000")
                 .setString("DriverDesc", "TCP/IP");
             auto& second = r.createKey("System\\CurrentControlSet\\Services\\Class\\NetTrans\\0001");
             second.setString("DriverDesc", "tcp/ip -> Dial-Up Adapter");
             second.setString("IPAddress", "0.0.0.0");
         },
         0,
         false,
         {{"TCPIP", "0.0.0.0"}}},
        {"disk from SCSI when ESDI has none; a short description is kept",
         [&](win::Registry& r) {
             // The ESDI entry's class is CDROM, not DiskDrive, so the SCSI disk is taken and its
             // description is trimmed to "TYPE".
             device(r, "Enum\\ESDI\\X\\0", "CDROM", "CD");
             device(r, "Enum\\SCSI\\QUANTUM\\0", "DiskDrive", " TYPE ");
         },
         0,
         false,
         {{"Drive_Type", "TYPE"}}},
        {"a disk without TYPE gives its first 20 characters, with CD-ROM",
         [&](win::Registry& r) {
             // The first 20 characters are "QUANTUM FIREBALL 108"; with cdromSeen set, ",CD-ROM"
             // is appended.
             device(r, "Enum\\SCSI\\QUANTUM\\0", "DiskDrive", "QUANTUM FIREBALL 1080S WIDE");
         },
         0,
         true,
         {{"Drive_Type", "QUANTUM FIREBALL 108,CD-ROM"}}},
        {"mouse, display and keyboard found by class under Root",
         [&](win::Registry& r) {
             // The mouse under Bios is not used; the one under Root is cut to 20 characters.
             // Classes match despite case and surrounding spaces. The keyboard, having no
             // description, writes an empty field.
             device(r, "Enum\\Bios\\*PNP0F13\\00", "Mouse", nullptr);
             device(r, "Enum\\Root\\*PNP0F0C\\0000", "Mouse", "Standard Serial Mouse");
             device(r, "Enum\\Root\\*PNP0303\\0000", "keyboard ", nullptr);
             device(r, "Enum\\Root\\DISPLAY\\0000", " Display", "Standard Display Adapter (VGA)");
         },
         0,
         false,
         {{"Mouse", "Standard Serial Mous"}, {"Keyboard", ""}, {"Video", "Standard Display Ada"}}},
        {"game and parallel ports counted over the Root tree",
         [&](win::Registry& r) {
             // Only the two Media devices whose descriptions contain "gameport" in any case are
             // counted as game ports, not the sound card. The ECP port with an lpt name counts as
             // a parallel port, and the one serialcomm value counts as a serial port.
             device(r, "Enum\\Root\\Media\\0000", "MEDIA", "Sound Blaster");
             device(r, "Enum\\Root\\*PNPB02F\\0000", "MEDIA", "Gameport Joystick");
             device(r, "Enum\\Root\\*PNPB02F\\0001", "Media", "GAMEPORT 2");
             device(r, "Enum\\Root\\*PNP0400\\0000", "Ports", "ECP Printer Port");
             r.createKey("Enum\\Root\\*PNP0400\\0000").setString("PortName", "lpt2");
             r.createKey("hardware\\devicemap\\serialcomm").setString("COM4", "Serial3");
         },
         0,
         false,
         {{"Gam_Ports", "2"}, {"Par_Ports", "1"}, {"Ser_Ports", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        expect(collect(Variant::Roamscan, c.build, c.loop, c.cdrom), c.expected);
    }
}

// NT hardware description root, holding the processor, bus adapter and BIOS values used below.
const char* const kSystem = "HARDWARE\\Description\\System";

// A value that is not text is not read as text (a list value gives its first item), and no control
// byte reaches a field: the merge would copy it into the workstation's record.
TEST_F(Collection, OnlyTextValuesAreReadAsTextAndNoControlByteIsWritten) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* why;
        win::RegistryValue value;
        std::optional<std::string> nt, w95;  // bus, Bus
    };
    const std::vector<Case> cases{
        {"binary data", {"", win::reg_type::Binary, Bytes{'P', 'C', 'I', 1, 2}}, "", std::nullopt},
        {"a number", {"", win::reg_type::Dword, Bytes{'P', 'C', 'I', 0}}, "", std::nullopt},
        {"a string with control bytes",
         {"", win::reg_type::String, Bytes{'P', 'C', 1, 'I', '\t', 0}},
         "PC?I?",
         "PC?I?"},
        {"a list value",
         {"", win::reg_type::MultiString, Bytes{'P', 'C', 'I', 0, 'I', 'S', 'A', 0, 0}},
         "PCI",
         "PCI"},
        {"an expandable string",
         {"", win::reg_type::ExpandString, Bytes{'E', 'I', 'S', 'A', 0}},
         "EISA",
         "EISA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The same typed value is served to each variant under the name that variant reads:
        // Identifier for NT's bus and BusType for the Windows 95 board.
        win::RegistryValue identifier = c.value;
        identifier.name = "Identifier";
        win::RegistryValue busType = c.value;
        busType.name = "BusType";
        expect(
            collect(Variant::Nodescan,
                    [&](win::Registry& r) {
                        // NT writes bus as empty for a non-text value, while Windows 95 leaves Bus
                        // unwritten. Control bytes become '?', and the string ends at its first
                        // NUL.
                        r.createKey(std::string(kSystem) + "\\MultifunctionAdapter\\0").setValue(identifier);
                    }),
            {{"bus", c.nt}});
        expect(collect(Variant::Roamscan, [&](win::Registry& r) { r.createKey(kBoard).setValue(busType); }),
               {{"Bus", c.w95}});
    }
}

// A registry file saved as UTF-8 holds names in UTF-8; the record takes them in its own code page. Text
// that is not UTF-8 is the code page's already and goes in as it is.
TEST_F(Collection, RegistryTextIsStoredInTheTablesCodePage) {
    // Each pair is the registry's stored bytes and the Login field expected. Valid UTF-8 sequences
    // collapse to single code-page bytes; characters the code page lacks become '?'. Bytes that
    // are not valid UTF-8, and plain ASCII, pass through unchanged.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"J\xC3\xBCrgen M\xC3\xBCller", "J\xFCrgen M\xFCller"},
        {"J\xFCrgen", "J\xFCrgen"},
        {"\xE2\x82\xAC and \xE6\x97\xA5", "\x80 and ?"},
        {"plain", "plain"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        expect(collect(Variant::Nodescan,
                       [&](win::Registry& r) {
                           r.createKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon")
                               .setString("DefaultUserName", stored);
                       }),
               {{"Login", expected}});
    }
}

// NT field rules, one small registry per case, run through Nodescan with the given loop time and
// CD-ROM flag.
TEST_F(Collection, WindowsNtRules) {
    struct Case {
        const char* why;
        std::function<void(win::Registry&)> build;
        std::uint32_t loop;
        bool cdrom;
        Fields expected;
    };
    // Writes the processor identifier that NT reads from CentralProcessor\0.
    const auto cpu = [](win::Registry& r, const char* identifier) {
        r.createKey(std::string(kSystem) + "\\CentralProcessor\\0").setString("Identifier", identifier);
    };
    // Creates the n-th adapter key of the given kind, with an Identifier only when one is passed.
    const auto adapter = [](win::Registry& r, const std::string& kind, int n, const char* identifier) {
        auto& key = r.createKey(std::string(kSystem) + "\\" + kind + "\\" + std::to_string(n));
        if (identifier != nullptr)
            key.setString("Identifier", identifier);
    };
    const std::vector<Case> cases{
        {"an empty registry",
         [](win::Registry&) {},
         0,
         false,
         {{"Dos_Ver", "Windows NT "},
          {"Login", ""},
          {"Lan_Card", ""},
          {"Drive_Type", ""},
          {"bus", ""},
          {"Node_Addr", ""},
          {"Ext_Mem", "2"},
          {"CPU", std::nullopt},
          {"CPU_Speed", std::nullopt},
          {"Bios_Date", std::nullopt},
          {"TCPIP", std::nullopt},
          {"Mouse", std::nullopt},
          {"Video", std::nullopt},
          {"Ser_Ports", std::nullopt}}},
        {"family 4: 80486DX and nodescan's table",
         [&](win::Registry& r) { cpu(r, "x86 Family 4 Model 3"); },
         1200,
         false,
         {{"CPU", "80486DX"}, {"CPU_Speed", "100"}}},
        {"family 4 at 1199 ms",
         [&](win::Registry& r) { cpu(r, "x86 Family 4 Model 3"); },
         1199,
         false,
         {{"CPU_Speed", "120"}}},
        {"family 6: Pentium Pro",
         [&](win::Registry& r) { cpu(r, "X86 FAMILY 6 Model 1"); },
         404,
         false,
         {{"CPU", "Pentium Pro"}, {"CPU_Speed", "200"}}},
        {"BIOS without a version; a version list gives its first string",
         [](win::Registry& r) { r.createKey(kSystem).setString("SystemBiosDate", "03/04/98"); },
         0,
         false,
         {{"Bios_Date", "03/04/98"}}},
        {"BIOS version list",
         [](win::Registry& r) {
             // The date is trimmed, and only the first string of the version list is put in front
             // of it.
             r.createKey(kSystem).setString("SystemBiosDate", " 03/04/98 ");
             r.createKey(kSystem).setMultiString("SystemBiosVersion", {"DELL", "second"});
         },
         0,
         false,
         {{"Bios_Date", "DELL 03/04/98"}}},
        {"AT disk first, CD-ROM appended after 20 characters",
         [](win::Registry& r) {
             // The AT disk wins over SCSI. Its first 20 characters end in a space, which the
             // expected value drops before ",CD-ROM" is added.
             r.createKey("HARDWARE\\DEVICEMAP\\AtDisk\\Controller 0\\Disk 0")
                 .setString("Identifier", "WDC AC2850F  WITH A LONG NAME");
             r.createKey("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 0")
                 .setString("Identifier", "SCSI DISK");
         },
         0,
         true,
         {{"Drive_Type", "WDC AC2850F  WITH A,CD-ROM"}}},
        {"a SCSI port without a logical unit passes on to the next",
         [](win::Registry& r) {
             // Port 0 has only an initiator and no logical unit, so the identifier comes from port
             // 1.
             r.createKey("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 0\\Scsi Bus 0\\Initiator Id 7");
             r.createKey("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1\\Scsi Bus 0\\Target Id 0\\Logical Unit Id 0")
                 .setString("Identifier", "SEAGATE ST32550N");
         },
         0,
         false,
         {{"Drive_Type", "SEAGATE ST32550N"}}},
        {"one multifunction adapter, then EISA adapters counted on",
         [&](win::Registry& r) {
             // Bus joins the multifunction identifiers, then the EISA ones, with '/'. EISA adapter
             // 1 has no Identifier, and adapter 2 is never reached.
             adapter(r, "MultifunctionAdapter", 0, "ISA");
             adapter(r, "EisaAdapter", 0, "EISA");
             adapter(r, "EisaAdapter", 1, nullptr);
             adapter(r, "EisaAdapter", 2, "NOT LOOKED INTO");
         },
         0,
         false,
         {{"bus", "ISA/EISA"}}},
        {"only EISA adapters",
         [&](win::Registry& r) { adapter(r, "EisaAdapter", 0, " EISA "); },
         0,
         false,
         {{"bus", "EISA"}}},
        {"four adapters: the fourth is not looked into",
         [&](win::Registry& r) {
             // Only adapters 0 to 2 are joined ("A/A/A"). The parallel controller under adapter 3
             // is not seen, so Par_Ports is not written.
             for (int i = 0; i < 4; ++i)
                 adapter(r, "MultifunctionAdapter", i, "A");
             r.createKey(std::string(kSystem) + "\\MultifunctionAdapter\\3\\ParallelController\\0")
                 .setString("Identifier", "PARALLEL1");
         },
         0,
         false,
         {{"bus", "A/A/A"}, {"Par_Ports", std::nullopt}}},
        {"mouse fallbacks: the last pointer port wins",
         [&](win::Registry& r) {
             // The mouse is the last part of the service path. PointerPort2, written after Count,
             // is not taken, so the result is sermouse.
             auto& ports = r.createKey("HARDWARE\\DeviceMap\\PointerPort");
             ports.setString("\\Device\\PointerPort0", "\\REGISTRY\\Machine\\System\\Services\\i8042prt");
             ports.setString("\\Device\\PointerPort1", "\\REGISTRY\\Machine\\System\\Services\\sermouse");
             ports.setDword("Count", 2);
             ports.setString("\\Device\\PointerPort2", "\\REGISTRY\\Machine\\System\\Services\\after");
         },
         0,
         false,
         {{"Mouse", "sermouse"}}},
        {"a video value without a service",
         [](win::Registry& r) {
             // The value names no service path, so Video is not written.
             r.createKey("HARDWARE\\DeviceMap\\Video").setString("\\Device\\Video0", "Device0");
         },
         0,
         false,
         {{"Video", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        expect(collect(Variant::Nodescan, c.build, c.loop, c.cdrom), c.expected);
    }
}

// NT network cards are listed under NetworkCards by service name; TCP/IP addresses sit under each
// service's Tcpip parameters.
TEST_F(Collection, WindowsNtNetworkCards) {
    const auto cardsKey = [](win::Registry& r, const char* number, const char* service) {
        r.createKey(std::string("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\") + number)
            .setString("ServiceName", service);
    };
    const auto tcpip = [](win::Registry& r, const char* service, std::vector<std::string> addresses) {
        r.createKey(std::string("SYSTEM\\CurrentControlSet\\Services\\") + service + "\\Parameters\\Tcpip")
            .setMultiString("IPAddress", addresses);
    };
    // The fake cards are set once, because the cases change only the registry. The FDDI card and
    // the card whose address query fails are never taken, as the expected values show.
    cards.cards["eth0"] = card(win::medium::Ethernet, {0, 1, 2, 3, 4, 5});
    cards.cards["tr0"] = card(win::medium::TokenRing, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15});
    cards.cards["fddi0"] = card(win::medium::Fddi, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25});
    cards.cards["bad0"] = card(win::medium::Ethernet, {});
    cards.cards["bad0"].addressWorks = false;

    struct Case {
        const char* why;
        std::function<void(win::Registry&)> build;
        std::optional<std::string> node, address;
    };
    const std::vector<Case> cases{
        {"no cards", [](win::Registry&) {}, "", std::nullopt},
        {"the second card has TCP/IP",
         [&](win::Registry& r) {
             cardsKey(r, "1", "eth0");
             cardsKey(r, "2", "tr0");
             // The first card with TCP/IP gives both fields, and TCPIP takes the first address of
             // its list.
             tcpip(r, "tr0", {"10.1.1.1", "10.1.1.2"});
         },
         "101112131415", "10.1.1.1"},
        {"no card with TCP/IP: the last suitable card's address",
         [&](win::Registry& r) {
             // The FDDI card's TCP/IP is not used, and the failing card is skipped. The node
             // address comes from eth0, the last card left.
             cardsKey(r, "1", "tr0");
             cardsKey(r, "2", "eth0");
             cardsKey(r, "3", "fddi0");
             cardsKey(r, "4", "bad0");
             tcpip(r, "fddi0", {"10.2.2.2"});
         },
         "000102030405", std::nullopt},
        {"a card whose query fails and a name that is no interface are passed over",
         [&](win::Registry& r) {
             cardsKey(r, "1", "bad0");
             // A service name that is a relative path is passed over just like the failing card,
             // so the node is empty and TCPIP is not written.
             cardsKey(r, "2", "..\\..\\x");
             tcpip(r, "bad0", {"10.3.3.3"});
         },
         "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const KeptRecord record = collect(Variant::Nodescan, c.build);
        EXPECT_EQ(record.get("Node_Addr"), c.node);
        EXPECT_EQ(record.get("TCPIP"), c.address);
    }
}

// Both variants run on the real machine services and the shipped probe library, and their records
// are checked against facts read directly from this machine. Checks that need a fact the machine
// does not report are skipped.
TEST_F(AgentTest, ThisMachinesOwnFacts) {
    machineServices = true;
    // Makes sure no value set elsewhere points these runs at a registry file.
    unsetenv("VK_REGISTRY");
    useShippedDevprobe();
    // VK_DRIVES maps drive C to the test's drive directory. It is removed before the asserts, for
    // the same reason as VK_REGISTRY above.
    ASSERT_EQ(setenv("VK_DRIVES", ("C=" + driveDirectory('C').string()).c_str(), 1), 0);
    const int nt = run(Variant::Nodescan, "VKA=1");
    const int w95 = run(Variant::Roamscan, "VKA=2");
    unsetenv("VK_DRIVES");
    ASSERT_EQ(nt, 0);
    ASSERT_EQ(w95, 0);
    const win::MachineFacts facts = win::readMachineFacts();
    const std::string memory = std::to_string(systemMemoryKilobytes());
    const std::regex digits("[0-9]+");
    // The group is optional, so an empty node address matches as well as twelve upper-case hex
    // digits.
    const std::regex node("([0-9A-F]{12})?");

    auto ntRecord = hardwareTable("HW1.dbf");
    auto w95Record = hardwareTable("HW2.dbf");
    for (auto* hw : {ntRecord.get(), w95Record.get()}) {
        EXPECT_EQ(field(*hw, "EXT_MEM"), memory);
        EXPECT_TRUE(std::regex_match(field(*hw, "NODE_ADDR"), node)) << field(*hw, "NODE_ADDR");
        if (!facts.processors.empty()) {
            EXPECT_TRUE(std::regex_match(field(*hw, "CPU_SPEED"), digits));
        }
        if (!facts.biosDate.empty()) {
            // Only the first five characters of the BIOS date must appear, for example "09/12" of
            // "09/12/97", since the field may put a maker name in front of the date.
            EXPECT_NE(field(*hw, "BIOS_DATE").find(facts.biosDate.substr(0, 5)), std::string::npos)
                << field(*hw, "BIOS_DATE") << " from " << facts.biosDate;
        }
    }
    if (!facts.processors.empty()) {
        const int family = facts.processors.front().family;
        // NT names the CPU from its family alone: 6 is Pentium Pro, 5 is Pentium, and anything
        // else is 80486DX. Windows 95 takes the processor name cut to 20 characters.
        EXPECT_EQ(field(*ntRecord, "CPU"), family == 6 ? "Pentium Pro" : family == 5 ? "Pentium" : "80486DX");
        EXPECT_EQ(field(*w95Record, "CPU"), facts.processors.front().name.substr(0, 20));
    }
    if (!facts.cards.empty()) {
        // NT's card name is the first card's description cut to 55 characters.
        EXPECT_EQ(field(*ntRecord, "LAN_CARD"), facts.cards.front().description.substr(0, 55));
    }
    EXPECT_EQ(field(*ntRecord, "DOS_VER").rfind("Windows NT ", 0), 0u);
}

}  // namespace
