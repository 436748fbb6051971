#include <gtest/gtest.h>

#include "platform/mail/mail_text.h"

using namespace mail;

TEST(MailText, AddressesAreCheckedBeforeAnythingIsSent) {
    const struct {
        const char* address;
        bool valid;
        bool validLocally;
    } cases[] = {
        {"jane.doe@example.com", true, true},
        {"it-desk+wo@mail.example.org", true, true},
        {"jsmith", false, true},  // a local mailbox: only the machine's own mail system takes it
        {"", false, false},
        {"jane@", false, false},
        {"@example.com", false, false},
        {"jane@@example.com", false, false},
        {"jane doe@example.com", false, false},
        {"jane@example.com, evil@example.com", false, false},
        {"Jane <jane@example.com>", false, false},
        {"jane..doe@example.com", false, false},
        {"jane@-example.com", false, false},
        {"-oQ/tmp/x", false, false},  // would be an option to the mail program
        {"-f@example.com", false, false},
        {"jane@exam\nple.com", false, false},
        {"\"jane\"@example.com", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidAddress(c.address), c.valid) << c.address;
        EXPECT_EQ(isValidAddress(c.address, true), c.validLocally) << c.address;
    }
}

TEST(MailText, HeaderTextsStayOnOneLineAndAreEncodedWhenNotAscii) {
    EXPECT_EQ(withoutLineBreaks("WO # 1 - a\r\nBcc: x@y.z\n\nend"), "WO # 1 - a Bcc: x@y.z end");
    EXPECT_EQ(encodeHeaderText("WO # 17 - Printer down"), "WO # 17 - Printer down");
    EXPECT_EQ(encodeHeaderText("\xC3\xA9"), "=?UTF-8?B?w6k=?=");
    EXPECT_EQ(encodeHeaderText("a\r\nb\xC3\xA9"), "=?UTF-8?B?YSBiw6k=?=");
    // A long text becomes several words on folded lines, none longer than 75 characters and no
    // character split between two words.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "\xC3\xBC";  // ü
    const std::string encoded = encodeHeaderText(longText);
    std::size_t start = 0;
    int words = 0;
    for (std::size_t end = encoded.find("\r\n ");; end = encoded.find("\r\n ", start)) {
        const std::string word = encoded.substr(start, end == std::string::npos ? end : end - start);
        EXPECT_LE(word.size(), 75u);
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?="));
        ++words;
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
    EXPECT_EQ(words, 2);
    for (char c : encoded)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(MailText, BodyIsQuotedPrintableWithNoLoneDotLine) {
    EXPECT_EQ(quotedPrintable("Paper jam\n.\nTray 2"), "Paper jam\r\n=2E\r\nTray 2");
    EXPECT_EQ(quotedPrintable("a=b caf\xC3\xA9 \r\nend "), "a=3Db caf=C3=A9=20\r\nend=20");
    const std::string wrapped = quotedPrintable(std::string(200, 'x'));
    std::size_t start = 0;
    for (std::size_t end = wrapped.find("\r\n"); end != std::string::npos;
         end = wrapped.find("\r\n", start)) {
        EXPECT_LE(end - start, 76u);
        EXPECT_EQ(wrapped[end - 1], '=');
        start = end + 2;
    }
}

TEST(MailText, ComposedMessageHasTheHeadersAndTheBody) {
    MessageText m;
    m.from = "helpdesk@example.com";
    m.to = {"jane@example.com"};
    m.subject = "WO # 17 - Printer down\r\nBcc: evil@example.com";
    m.body = "Paper jam";
    const std::string text = composeMessage(m, 0);
    EXPECT_EQ(text,
              "From: helpdesk@example.com\r\n"
              "To: jane@example.com\r\n"
              "Subject: WO # 17 - Printer down Bcc: evil@example.com\r\n"
              "Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n"
              "Paper jam\r\n");
}
