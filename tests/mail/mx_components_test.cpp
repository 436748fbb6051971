#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ini/ini_file.h"
#include "platform/mail/mx_components.h"
#include "tests/mail/fake_smtp_server.h"

using namespace mail;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private Windows directory with its own vkwin.ini, for the time of one test.
class MailTest : public ::testing::Test {
protected:
    MailTest() {
        if (const char* old = std::getenv("VKWIN_WINDIR"))
            previous_ = old;
        std::string pattern = (fs::temp_directory_path() / "vkwin-mail-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        ::setenv("VKWIN_WINDIR", dir.c_str(), 1);
    }
    ~MailTest() override {
        ::setenv("VKWIN_WINDIR", previous_.c_str(), 1);
        fs::remove_all(dir);
    }

    void settings(const std::string& mailSection) {
        std::ofstream(dir / "vkwin.ini") << "[MAIL]\n" << mailSection;
    }

    // A sendmail stand-in that records its arguments and the message, then exits with `status`.
    fs::path standIn(int status) {
        const fs::path program = dir / "sendmail";
        std::ofstream(program) << "#!/bin/sh\n"
                               << "printf '%s\\n' \"$@\" > \"" << (dir / "args").string() << "\"\n"
                               << "cat > \"" << (dir / "message").string() << "\"\n"
                               << "exit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
        return program;
    }

    // Sends one message the way the work-order window does.
    int send(TMXSession& session, const std::string& address, const std::string& subject,
             const std::string& body) {
        TMXRecipient recipients;
        TMXMessage message(session);
        recipients.Clear();
        recipients.setAddress(address);
        recipients.Add(rkTo);
        message.NewMessage();
        message.setRecipients(&recipients);
        message.setSubject(subject);
        message.setText(body);
        message.Send();
        lastError = message.ErrorText();
        return message.ErrorCode();
    }

    fs::path dir;
    std::string lastError;

private:
    std::string previous_;
};

TEST(MailType, ChosenExactlyByTheNotificationSetting) {
    const struct {
        const char* setting;
        TMailType type;
    } cases[] = {
        {"VIM / cc:MAIL / NOTES", mtVIM},
        {"VIM / cc:MAIL / NOTES           ", mtVIM},  // the stored field is padded with blanks
        {"Internet / POP3 / SMTP", mtPOP3SMTP},
        {"MAPI / MS MAIL / EXCHANGE", mtEXCHANGE},
        {"", mtEXCHANGE},
        {"internet / pop3 / smtp", mtEXCHANGE},
        {"Lotus", mtEXCHANGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailTypeFor(c.setting), c.type) << c.setting;
}

TEST_F(MailTest, SmtpDeliversRecipientSubjectAndBody) {
    FakeSmtpServer server;
    settings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) +
             "\nTLS=none\nFrom=helpdesk@example.com\n");
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    ASSERT_TRUE(session.Active()) << session.ErrorText();

    EXPECT_EQ(send(session, " jane@example.com\r\n", "WO # 17 - Printer down", "Paper jam\n.\nTray 2"),
              meNone)
        << lastError;
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, "helpdesk@example.com");
    EXPECT_EQ(mails[0].recipients, std::vector<std::string>{"jane@example.com"});
    EXPECT_NE(mails[0].data.find("\r\nSubject: WO # 17 - Printer down\r\n"), std::string::npos)
        << mails[0].data;
    EXPECT_NE(mails[0].data.find("\r\nTo: jane@example.com\r\n"), std::string::npos);
    EXPECT_TRUE(mails[0].data.ends_with("\r\n\r\nPaper jam\r\n=2E\r\nTray 2\r\n")) << mails[0].data;
}

TEST_F(MailTest, EmptyOrMalformedAddressesFailWithoutReachingTheServer) {
    FakeSmtpServer server;
    settings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) + "\nTLS=none\n");
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    for (const char* address : {"", "   ", "jsmith", "jane@exam ple.com",
                                "a@b.com\r\nRCPT TO:<evil@example.com>", "a@b.com>\r\nDATA"}) {
        EXPECT_EQ(send(session, address, "WO # 1 - x", "y"), meBadAddress) << address;
    }
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(MailTest, ASubjectCannotAddHeaders) {
    FakeSmtpServer server;
    settings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) + "\nTLS=none\n");
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    EXPECT_EQ(send(session, "jane@example.com", "WO # 1 - a\r\nBcc: evil@example.com", "b"), meNone);
    ASSERT_EQ(server.mails().size(), 1u);
    EXPECT_EQ(server.mails()[0].data.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(server.mails()[0].recipients, std::vector<std::string>{"jane@example.com"});
}

TEST_F(MailTest, RefusalsAndMissingSettingsAreReported) {
    FakeSmtpServer server;
    server.setRefusedRecipient("nobody@example.com");
    settings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) + "\nTLS=none\n");
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    EXPECT_EQ(send(session, "nobody@example.com", "WO # 1 - x", "y"), meSendFailed);
    EXPECT_TRUE(server.mails().empty());

    settings("Port=25\n");
    session.SignOn();
    EXPECT_FALSE(session.Active());
    EXPECT_NE(session.ErrorText().find("MAIL"), std::string::npos);
    EXPECT_EQ(send(session, "jane@example.com", "s", "b"), meNoSession);

    // A host text that would change the address of the transfer is not used.
    settings("Host=evil.example.com/x?\nTLS=none\n");
    session.SignOn();
    EXPECT_EQ(send(session, "jane@example.com", "s", "b"), meSendFailed);
}

TEST_F(MailTest, PasswordIsKeptOwnerOnlyAndNeverInErrorTexts) {
    FakeSmtpServer server;
    server.setOfferLogIn(true);
    settings("Host=127.0.0.1\nPort=" + std::to_string(server.port()) + "\nTLS=none\nUser=tech\n");
    std::string why;
    const std::string password = " s3cr\"et ";
    ASSERT_TRUE(storeSmtpPassword(password, why)) << why;
    const auto mode = fs::status(dir / "vkwin.ini").permissions();
    EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(smtpSettings(ini::IniFile::load(dir / "vkwin.ini")).password, password);

    // Another setting written later keeps the file owner-only.
    ini::IniFile file = ini::IniFile::load(dir / "vkwin.ini");
    file.setValue("AUDIT", "AUDITDRIVE", "B");
    ASSERT_TRUE(file.save(dir / "vkwin.ini"));
    EXPECT_EQ(fs::status(dir / "vkwin.ini").permissions(), mode);

    EXPECT_FALSE(storeSmtpPassword("a\nb", why));

    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    EXPECT_EQ(send(session, "jane@example.com", "s", "b"), meSendFailed);
    EXPECT_EQ(lastError.find("s3cr"), std::string::npos) << lastError;
}

TEST_F(MailTest, PasswordIsNotStoredInTheDataDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    std::string why;
    EXPECT_FALSE(storeSmtpPassword("secret", why));
    EXPECT_FALSE(fs::exists(dir / "vkwin.ini"));
    EXPECT_FALSE(why.empty());

    // Nor is one used from there.
    settings("Host=127.0.0.1\nUser=tech\nPassword=secret\n");
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    fs::current_path(before);
    EXPECT_FALSE(session.Active());
    EXPECT_NE(session.ErrorText().find("data directory"), std::string::npos);
}

TEST_F(MailTest, ASettingsFileHoldingThePasswordIsMadeOwnerOnly) {
    settings("Host=127.0.0.1\nUser=tech\nPassword=secret\n");
    fs::permissions(dir / "vkwin.ini", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    TMXSession session;
    session.setMailType(mtPOP3SMTP);
    session.SignOn();
    EXPECT_TRUE(session.Active());
    EXPECT_EQ(fs::status(dir / "vkwin.ini").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MailTest, SystemMailGoesToTheSendmailProgram) {
    const fs::path program = standIn(0);
    settings("Sendmail=" + program.string() + "\nFrom=helpdesk@example.com\n");
    for (TMailType type : {mtEXCHANGE, mtVIM}) {
        TMXSession session;
        session.setMailType(type);
        session.SignOn();
        ASSERT_TRUE(session.Active()) << session.ErrorText();
        EXPECT_EQ(send(session, "jsmith", "WO # 17 - Printer down", "Paper jam\nTray 2"), meNone)
            << lastError;
        EXPECT_EQ(readFile(dir / "args"), "-i\n-f\nhelpdesk@example.com\n--\njsmith\n");
        const std::string message = readFile(dir / "message");
        EXPECT_NE(message.find("\nSubject: WO # 17 - Printer down\n"), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with("\n\nPaper jam\nTray 2\n")) << message;
        EXPECT_EQ(message.find('\r'), std::string::npos);
    }
}

TEST_F(MailTest, SendmailFailuresAreReported) {
    settings("Sendmail=" + standIn(75).string() + "\n");
    TMXSession session;
    session.SignOn();
    ASSERT_TRUE(session.Active());
    EXPECT_EQ(send(session, "jane@example.com", "s", "b"), meSendFailed);
    EXPECT_EQ(send(session, "-oQ/tmp/x", "s", "b"), meBadAddress);

    for (const std::string& path : {std::string("sendmail"), (dir / "missing").string(), std::string()}) {
        settings(path.empty() ? "Sendmail=" + (dir / "args").string() + "\n" : "Sendmail=" + path + "\n");
        session.SignOn();
        EXPECT_FALSE(session.Active()) << path;
    }
}

}  // namespace
