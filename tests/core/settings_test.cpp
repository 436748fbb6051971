// The settings tables and vkwin.ini, with and without their files and records.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "core/data_dictionary.h"
#include "core/new_data_directory.h"
#include "core/settings_file.h"
#include "core/settings_tables.h"
#include "core/windows1252.h"
#include "platform/xbase/error.h"
#include "platform/xbase/settings.h"
#include "platform/xbase/table.h"

namespace {

namespace fs = std::filesystem;

class SettingsTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        xbase::setDeleted(true);
        xbase::setExact(true);
    }
    fs::path dir() const { return dir_.path().toStdString(); }
    // An empty table of the dictionary, with the given records appended.
    void write(const char* table,
               const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
        core::createTable(dir(), core::tableSpec(table));
        auto t = xbase::Table::open((dir() / core::tableSpec(table).fileName).string());
        for (const auto& r : records)
            core::appendRecord(*t, r);
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsTables, MissingTablesAndEmptyTablesGiveTheDefaults) {
    for (bool withEmptyTables : {false, true}) {
        SCOPED_TRACE(withEmptyTables ? "empty tables" : "no tables");
        if (withEmptyTables)
            for (const char* t : {"CONFIG.DBF", "NCONFIG.DBF", "USERFLDS.DBF", "AUDITCFG.DBF"})
                write(t, {});
        const auto general = core::readGeneralSettings(dir());
        EXPECT_FALSE(general.newLogin) << "an empty CONFIG.DBF never opens the set-up login";
        EXPECT_FALSE(general.historyLog);
        EXPECT_FALSE(general.customWO);
        EXPECT_EQ(general.poTaxRate, 0);
        EXPECT_TRUE(general.shipTo[0].isEmpty());
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(general.knowledgeBaseButtonShown(k));
        const auto notify = core::readNotificationSettings(dir());
        EXPECT_TRUE(notify.port.isEmpty());
        EXPECT_EQ(notify.mailSystem(), core::NotificationSettings::MailSystem::System);
        EXPECT_TRUE(core::readUserFieldCaptions(dir()).work[4].isEmpty());
        for (const auto& f : core::readAuditCaptureList(dir()).files)
            EXPECT_TRUE(f.isEmpty());
    }
}

TEST_F(SettingsTables, ReadsTheFirstLiveRecord) {
    write("CONFIG.DBF", {{{"SHIPTO1", "Deleted Ltd"}, {"NEWLOGIN", "F"}},
                         {{"SHIPTO1", "Caf\xe9 Velkor"},  // Windows-1252 e acute
                          {"SHIPTO4", "Springfield"},
                          {"CUSTOMPO", "T"},
                          {"PO_TAXRATE", "8.250"},
                          {"NEWLOGIN", "T"},
                          {"HISTORYLOG", "T"},
                          {"KBASENAME1", "Manuals"},
                          {"KBASEEXE1", "/usr/bin/xdg-open /srv/manuals"},
                          {"KBASENAME2", "Vendor"},
                          {"KBASEEXE3", "/usr/bin/true"},
                          {"WO_OVERDUE", "T"}},
                         {{"SHIPTO1", "Third"}}});
    {
        auto t = xbase::Table::open((dir() / "CONFIG.DBF").string());
        t->goTo(1);
        t->remove();
        t->flush();
    }
    const auto s = core::readGeneralSettings(dir());
    EXPECT_EQ(s.shipTo[0], QString::fromUtf8("Café Velkor"));
    EXPECT_EQ(s.shipTo[3], "Springfield");
    EXPECT_TRUE(s.customPO);
    EXPECT_FALSE(s.customWO);
    EXPECT_DOUBLE_EQ(s.poTaxRate, 8.25);
    EXPECT_TRUE(s.newLogin);
    EXPECT_TRUE(s.historyLog);
    EXPECT_TRUE(s.woOverdue);
    EXPECT_FALSE(s.poOverdue);
    // A button shows only with both its name and its command.
    EXPECT_TRUE(s.knowledgeBaseButtonShown(0));
    EXPECT_FALSE(s.knowledgeBaseButtonShown(1)) << "no command";
    EXPECT_FALSE(s.knowledgeBaseButtonShown(2)) << "no name";
}

TEST_F(SettingsTables, DamagedTableIsReportedNotRead) {
    std::ofstream(dir() / "CONFIG.DBF") << "this is not a table";
    EXPECT_THROW(core::readGeneralSettings(dir()), xbase::Error);
}

TEST_F(SettingsTables, MailSystemFollowsTheExactChoiceText) {
    using MS = core::NotificationSettings::MailSystem;
    const struct {
        const char* emailType;
        MS expected;
    } cases[] = {
        {"VIM / cc:MAIL / NOTES", MS::Vim},        {"Internet / POP3 / SMTP", MS::Internet},
        {"MAPI / MS MAIL / EXCHANGE", MS::System}, {"", MS::System},
        {"internet / pop3 / smtp", MS::System},    {"Lotus", MS::System},
    };
    for (const auto& c : cases) {
        write("NCONFIG.DBF", {{{"EMAILTYPE", c.emailType}, {"PORT", "COM2"}, {"ALPHMAXBLK", "80"}}});
        const auto n = core::readNotificationSettings(dir());
        EXPECT_EQ(n.mailSystem(), c.expected) << c.emailType;
        EXPECT_EQ(n.port, "COM2");
        EXPECT_EQ(n.alphaMaxBlock, "80");
    }
}

TEST_F(SettingsTables, CaptionsAndCaptureListOfANewInstallation) {
    core::NewDataDirectoryOptions options;
    options.administrator = {"ADMIN", "secret", "Administrator"};
    core::createDataDirectory(dir(), options);
    const auto c = core::readUserFieldCaptions(dir());
    EXPECT_EQ(c.work[4], "ID #5");
    EXPECT_EQ(c.work[5], "ID #6");
    EXPECT_EQ(c.woInt1, "User Def.");
    EXPECT_EQ(c.poText[3], "User Def.");
    EXPECT_EQ(c.item[0], "User Def.");
    EXPECT_FALSE(core::readGeneralSettings(dir()).newLogin);

    {
        auto t = xbase::Table::open((dir() / "AUDITCFG.DBF").string());
        t->top();
        t->putString(t->requireField("F2"), "C:\\AUTOEXEC.BAT");
        t->putString(t->requireField("F10"), "C:\\" + std::string(250, 'x'));
        t->flush();
    }
    const auto list = core::readAuditCaptureList(dir());
    EXPECT_TRUE(list.files[0].isEmpty());
    EXPECT_EQ(list.files[1], "C:\\AUTOEXEC.BAT");
    EXPECT_EQ(list.files[9].size(), 253) << "a long path is kept whole";
}

class SettingsFile : public ::testing::Test {
protected:
    fs::path ini() const { return fs::path(dir_.path().toStdString()) / "vkwin.ini"; }
    void writeIni(const std::string& text) const { std::ofstream(ini()) << text; }
    std::string readIni() const {
        std::ifstream in(ini());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    QTemporaryDir dir_;
};

TEST_F(SettingsFile, MissingFileOrKeysGiveTheDefaults) {
    core::SettingsFile missing(ini());
    EXPECT_EQ(missing.auditDrive(), "A");
    EXPECT_EQ(missing.reportDesignerDirectory(), "");
    EXPECT_EQ(missing.setupCode(), "QZJ");

    writeIni("[PORTS]\nCOM1=/dev/ttyUSB0\n");
    core::SettingsFile other(ini());
    EXPECT_EQ(other.auditDrive(), "A");
    EXPECT_EQ(other.setupCode(), "QZJ");
}

TEST_F(SettingsFile, ReadsTheValuesOfItsSections) {
    writeIni("[audit]\nauditdrive=B\n[REPORTS]\nCRWDIR=/opt/designer\n[LOGIN]\nSETUPCODE=XYZZY\n");
    core::SettingsFile file(ini());
    EXPECT_EQ(file.auditDrive(), "B");
    EXPECT_EQ(file.reportDesignerDirectory(), "/opt/designer");
    EXPECT_EQ(file.setupCode(), "XYZZY");

    writeIni("[LOGIN]\nSETUPCODE=\n");
    EXPECT_EQ(core::SettingsFile(ini()).setupCode(), "") << "an empty code switches the set-up login off";
}

TEST_F(SettingsFile, WritesOneKeyAndKeepsTheRest) {
    writeIni("; local settings\n[PORTS]\nCOM1=/dev/ttyUSB0\n");
    core::SettingsFile file(ini());
    ASSERT_TRUE(file.setAuditDrive("D"));
    ASSERT_TRUE(file.setReportDesignerDirectory("/opt/designer"));
    EXPECT_EQ(file.auditDrive(), "D");
    EXPECT_EQ(file.reportDesignerDirectory(), "/opt/designer");
    const auto text = readIni();
    EXPECT_NE(text.find("; local settings"), std::string::npos);
    EXPECT_NE(text.find("COM1=/dev/ttyUSB0"), std::string::npos);

    // A value with a line break would add keys of its own: refused, the file unchanged.
    EXPECT_FALSE(file.setReportDesignerDirectory("/tmp/x\n[LOGIN]\nSETUPCODE=A"));
    EXPECT_EQ(readIni(), text);
    EXPECT_EQ(file.setupCode(), "QZJ");
}

TEST_F(SettingsFile, MainWindowPlacementComesBackAsItWasLeftAndOnlyWhole) {
    writeIni("[PORTS]\nCOM1=/dev/ttyUSB0\n");
    core::SettingsFile file(ini());
    EXPECT_FALSE(file.mainWindowPlacement());
    const core::WindowPlacement left{QRect(-20, 35, 1100, 700), true};
    ASSERT_TRUE(file.setMainWindowPlacement(left));
    EXPECT_EQ(file.mainWindowPlacement(), left);
    EXPECT_NE(readIni().find("COM1=/dev/ttyUSB0"), std::string::npos);

    // A key missing, or no number, or no size, is no placement at all.
    for (const char* text : {"[MAINWINDOW]\nLEFT=1\nTOP=2\nWIDTH=800\n",
                             "[MAINWINDOW]\nLEFT=1\nTOP=2\nWIDTH=800\nHEIGHT=tall\n",
                             "[MAINWINDOW]\nLEFT=1\nTOP=2\nWIDTH=0\nHEIGHT=600\n"}) {
        SCOPED_TRACE(text);
        writeIni(text);
        EXPECT_FALSE(core::SettingsFile(ini()).mainWindowPlacement());
    }
}

TEST(WindowPlacement, OpensWithRoomWhereTheScreenAllowsCentredOrWhereTheUserLeftIt) {
    const QSize wanted(780, 860);
    const struct {
        const char* name;
        QRect screen;
        std::optional<core::WindowPlacement> saved;
        core::WindowPlacement opens;
    } cases[] = {
        {"a large screen: the size wanted, centred", QRect(0, 0, 1920, 1170), std::nullopt,
         {QRect(570, 167, 780, 860), false}},
        {"1024x768: cut to the work area with its frame", QRect(0, 0, 1024, 738), std::nullopt,
         {QRect(122, 32, 780, 698), false}},
        {"a second screen to the right", QRect(1920, 0, 1280, 1024), std::nullopt,
         {QRect(2170, 94, 780, 860), false}},
        {"left where the user left it", QRect(0, 0, 1920, 1170), core::WindowPlacement{QRect(10, 20, 700, 500), true},
         {QRect(10, 20, 700, 500), true}},
        {"left mostly on a screen now gone", QRect(0, 0, 1024, 738),
         core::WindowPlacement{QRect(1500, 100, 800, 600), false}, {QRect(122, 32, 780, 698), false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::WindowPlacement p = core::openingPlacement(c.screen, wanted, c.saved);
        EXPECT_EQ(p.geometry, c.opens.geometry);
        EXPECT_EQ(p.maximized, c.opens.maximized);
    }
}

TEST_F(SettingsFile, DefaultLocationFollowsVkwinWindir) {
    qputenv("VKWIN_WINDIR", dir_.path().toUtf8());
    EXPECT_EQ(core::SettingsFile().path(), ini());
    writeIni("[AUDIT]\nAUDITDRIVE=E\n");
    EXPECT_EQ(core::SettingsFile().auditDrive(), "E");
}

}  // namespace
