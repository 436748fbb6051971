// The merge of results written by the agents themselves: a run without a workstation number and a
// numbered run on one fake Windows 95 machine, copied into an inventory's data folder and merged.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "inventory/audit_merge.h"
#include "platform/data/field.h"
#include "platform/data/table.h"
#include "tests/agent/agent_fixture.h"
#include "tests/inventory/inv_fixture.h"
#include "tests/support/scripted_messages.h"

namespace {

namespace fs = std::filesystem;

// Runs the agent on the fake machine each test sets up (registry, adapters, drive files, captures)
// and gives each test its own inventory directory to merge into.
class MergeOfAgentResults : public agent_test::AgentTest {
public:
    QString path() const { return inventory_.path(); }

    // Reads table `name` in the inventory root, filtered by an xBase condition, and gives each
    // record as its fields' trimmed values joined by "|"; workstation 17 named "Robin Baker" gives
    // "17|Robin Baker".
    QStringList rows(const char* name, const QStringList& fields, const QString& condition) {
        data::TTable t;
        t.setDatabaseName(path());
        t.setTableName(QString::fromLatin1(name));
        t.open();
        t.setQuery(condition);
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const QString& f : fields)
                values << t.fieldByName(f)->asString().trimmed();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    invfixture::InventoryDirectory inventory_;
};

TEST_F(MergeOfAgentResults, NewAndKnownWorkstationsTakeWhatTheAgentsFound) {
    // The registry is read from the Windows 95 fixture file.
    registry = [] { return agent_test::fixtureRegistry("windows95.reg"); };
    // There is one LAN adapter, an Ethernet one, whose six bytes come back in the merged rows as
    // NODE_ADDR 00A0241B2C3D.
    netbios.lanas = {0};
    netbios.statuses[0] = {win::adapter_type::Ethernet, {0x00, 0xA0, 0x24, 0x1B, 0x2C, 0x3D}};
    // Its 1234 bytes make the program key "WORD.EXE1234", the key the PROGRAM.DBF record below is
    // given.
    driveFile('C', "APPS/WORD.EXE", std::string(1234, 'w'));
    driveFile('C', "AUTOEXEC.BAT", "PATH C:\\APPS");
    // AUTOEXEC.BAT is captured as F1, so the merged run's copy is 1.F1 with the same bytes.
    captureList({{"F1", "C:\\AUTOEXEC.BAT"}});
    // The first run has no workstation number and the second is numbered 17; both must succeed
    // before their files are copied.
    ASSERT_EQ(run(agent::Variant::Roamscan, ""), 0);
    ASSERT_EQ(run(agent::Variant::Roamscan, "VKA=17"), 0);
    // Every file the agent wrote is copied into the inventory's data folder, where the merge looks
    // for results.
    for (const auto& entry : fs::directory_iterator(dataDirectory()))
        fs::copy_file(entry.path(), fs::path(path().toStdString()) / "data" / entry.path().filename());

    {
        // WORD.EXE is registered as a known program, so the merged program lists turn it into
        // "Word" items.
        data::TTable programs;
        programs.setDatabaseName(path());
        programs.setTableName(QStringLiteral("PROGRAM.DBF"));
        programs.open();
        programs.append();
        programs.fieldByName(QStringLiteral("FILE"))->setAsString(QStringLiteral("WORD.EXE"));
        programs.fieldByName(QStringLiteral("PROGRAM"))->setAsString(QStringLiteral("Word"));
        programs.fieldByName(QStringLiteral("KEY"))->setAsString(QStringLiteral("WORD.EXE1234"));
        programs.post();
    }
    {
        // The merge must show exactly one message, the one saying it is complete.
        ScriptedMessages messages;
        messages.expect(QStringLiteral("Merge of audit data complete"));
        inventory::MergeAuditData(nullptr, path());
        ASSERT_EQ(messages.seen().size(), 1u);
        EXPECT_EQ(messages.seen().front().text, QStringLiteral("Merge of audit data complete"));
    }

    // Workstation 1 is new (named after the login), 17 was known; both carry the machine's hardware.
    EXPECT_EQ(rows("WORKSTAT.DBF", {"WS_NUM", "NAME", "NODE_ADDR", "TCPIP", "CPU", "DOS_VER"},
                   QStringLiteral("WS_NUM = 1 .OR. WS_NUM = 17")),
              (QStringList{"17|Robin Baker|00A0241B2C3D|192.168.10.25|Pentium|Windows 95",
                           "1|jsmith|00A0241B2C3D|192.168.10.25|Pentium|Windows 95"}));
    EXPECT_EQ(rows("ITEM.DBF", {"WS_NUM", "PRODUCT", "SER_NUM"}, QStringLiteral("TYPE = \"SOFTWARE\"")),
              (QStringList{"1|Word|NEW PROGRAM", "17|Word|NEW PROGRAM"}));
    // Workstation 17's change of CPU is kept in AUDIT.DBF.
    EXPECT_EQ(rows("AUDIT.DBF", {"NEW_VALUE"}, QStringLiteral("WS_NUM = 17 .AND. FIELD = \"CPU\"")),
              QStringList{"Pentium"});
    const QDir audits(path() + QStringLiteral("/data"));
    // No raw result is left; only the program tables FI1 and FI17 stay.
    EXPECT_EQ(
        audits.entryList({QStringLiteral("hw*.dbf"), QStringLiteral("fi*.txt"), QStringLiteral("sw*.dbf")},
                         QDir::Files),
        QStringList{});
    EXPECT_EQ(audits.entryList({QStringLiteral("fi*.dbf")}, QDir::Files, QDir::Name),
              (QStringList{"FI1.dbf", "FI17.dbf"}));
    // The unnumbered run's capture takes the new workstation number 1.
    QFile capture(audits.filePath(QStringLiteral("1.F1")));
    ASSERT_TRUE(capture.open(QIODevice::ReadOnly));
    EXPECT_EQ(capture.readAll(), QByteArray("PATH C:\\APPS"));
}

}  // namespace
