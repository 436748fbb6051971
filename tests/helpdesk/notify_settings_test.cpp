#include <gtest/gtest.h>

#include "helpdesk/notify_settings.h"

using namespace helpdesk;

namespace {

NotifyConfig config() {
    NotifyConfig c;
    c.emailType = QStringLiteral("Internet / POP3 / SMTP");
    c.port = QStringLiteral("COM1  ");
    c.beepBaud = QStringLiteral("2400  ");
    c.beepInit = QStringLiteral("ATZ");
    c.beepDial = QStringLiteral("ATDT9,");
    c.beepToDial = QStringLiteral("555-0100");
    c.beepReturnMessage = QStringLiteral("555-7777");
    c.beepDelay = QStringLiteral("5");
    c.beepTerminator = QStringLiteral("#");
    c.alphaBaud = QStringLiteral("1200");
    c.alphaInit = QString();
    c.alphaDial = QStringLiteral("ATDT");
    c.alphaAccess = QStringLiteral("555-0200");
    c.alphaPagerId = QStringLiteral("100200");
    c.alphaMaxBlock = QStringLiteral("80");
    return c;
}

StaffPaging ownValues() {
    StaffPaging s;
    s.name = QStringLiteral("Pat Tech");
    s.port = QStringLiteral("COM3");
    s.accessId = QStringLiteral("555-0300");
    s.pagerId = QStringLiteral("300400");
    s.beeper = QStringLiteral("555-0111");
    s.beepRetMsg = QStringLiteral("555-8888");
    return s;
}

StaffPaging blankValues() {
    StaffPaging s;
    s.name = QStringLiteral("Lee Desk");
    s.port = QStringLiteral("      ");  // stored fields are padded with blanks
    s.accessId = QStringLiteral("                    ");
    return s;
}

}  // namespace

TEST(NotifySettings, AlphaPagerUsesTheStaffValuesElseTheDefaults) {
    const struct {
        const char* name;
        StaffPaging staff;
        QStringList expected;
    } cases[] = {
        {"own values",
         ownValues(),
         {"COM3", "1200", "", "ATDT", "555-0300", "300400", "80", "W0 # 17 - Printer down", ""}},
        {"blank values",
         blankValues(),
         {"COM1", "1200", "", "ATDT", "555-0200", "100200", "80", "W0 # 17 - Printer down", ""}},
    };
    const QString message = alphaPageMessage(QStringLiteral("17"), QStringLiteral("Printer down"));
    for (const auto& c : cases) {
        const AlphaPageSettings s = alphaPageSettings(c.staff, config());
        // The pager box starts with the chosen pager ID; what the user leaves there is sent.
        EXPECT_EQ(alphaPageArguments(s, s.pagerId, message), c.expected) << c.name;
    }
    // Each of the three overrides falls back on its own.
    StaffPaging mixed = blankValues();
    mixed.pagerId = QStringLiteral("999");
    const AlphaPageSettings s = alphaPageSettings(mixed, config());
    EXPECT_EQ(s.port, QStringLiteral("COM1"));
    EXPECT_EQ(s.accessNumber, QStringLiteral("555-0200"));
    EXPECT_EQ(s.pagerId, QStringLiteral("999"));
    // The pager ID typed into the box wins over the loaded one.
    EXPECT_EQ(alphaPageArguments(s, QStringLiteral("123"), message)[5], QStringLiteral("123"));
}

TEST(NotifySettings, BeeperPassesTheSpeedMarkedWithBAndFallsBackLikeThePager) {
    const struct {
        const char* name;
        StaffPaging staff;
        QStringList expected;
    } cases[] = {
        {"own values", ownValues(), {"COM3", "B2400", "ATZ", "ATDT9,", "#", "555-0111", "5", "555-8888", ""}},
        {"blank values",
         blankValues(),
         {"COM1", "B2400", "ATZ", "ATDT9,", "#", "555-0100", "5", "555-7777", ""}},
    };
    for (const auto& c : cases) {
        const BeeperSettings s = beeperSettings(c.staff, config());
        EXPECT_EQ(beeperArguments(s, s.beeperNumber, s.displayNumber), c.expected) << c.name;
    }
    // The boxes' texts are what is sent.
    const BeeperSettings s = beeperSettings(ownValues(), config());
    const QStringList typed = beeperArguments(s, QStringLiteral("555-0999"), QStringLiteral("42"));
    EXPECT_EQ(typed[5], QStringLiteral("555-0999"));
    EXPECT_EQ(typed[7], QStringLiteral("42"));
}

TEST(NotifySettings, WorkOrderTexts) {
    EXPECT_EQ(alphaPageMessage(QStringLiteral("1042"), QStringLiteral("No network")),
              QStringLiteral("W0 # 1042 - No network"));
    EXPECT_EQ(workOrderCaption(QStringLiteral("1042"), QStringLiteral("No network")),
              QStringLiteral("WO # 1042 - No network"));
}

TEST(NotifySettings, APageWithNoPortIsReportedNotSent) {
    AlphaPageSettings s = alphaPageSettings(blankValues(), NotifyConfig{});
    EXPECT_EQ(sendPage(alphaPageArguments(s, s.pagerId, QStringLiteral("x"))),
              QStringLiteral("No port for the modem"));
}
