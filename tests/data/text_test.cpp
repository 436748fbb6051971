#include <gtest/gtest.h>

#include "platform/data/code_page.h"
#include "platform/data/short_date.h"

using data::CodePage;

TEST(CodePage, RoundTripsEveryByteOfBothPages) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (CodePage page : {CodePage::Windows1252, CodePage::Dos437}) {
        const QString text = data::decodeText(all, page);
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(data::encodeText(text, page), QByteArray(all.data(), 256));
    }
}

TEST(CodePage, SameCharacterHasDifferentBytesPerPage) {
    const QString text = QStringLiteral("Caf\u00e9 \u20ac \u00d1");  // é, euro, Ñ
    EXPECT_EQ(data::encodeText(text, CodePage::Windows1252), QByteArray("Caf\xe9 \x80 \xd1"));
    // DOS 437 has é (0x82) and Ñ (0xA5) but no euro sign.
    EXPECT_EQ(data::encodeText(text, CodePage::Dos437), QByteArray("Caf\x82 ? \xa5"));
    EXPECT_EQ(data::decodeText("\x82\xa5", CodePage::Dos437), QStringLiteral("\u00e9\u00d1"));
}

TEST(CodePage, HeaderMarkChoosesThePage) {
    EXPECT_EQ(data::codePageFromMark(0x01), CodePage::Dos437);
    EXPECT_EQ(data::codePageFromMark(0x03), CodePage::Windows1252);
    EXPECT_EQ(data::codePageFromMark(0x00), CodePage::Windows1252);
}

TEST(ShortDate, ReadsAndWritesBothYearForms) {
    struct Case {
        const char* text;
        QDate expected;
    } cases[] = {
        {"12/31/99", QDate(1999, 12, 31)},
        {"01/02/00", QDate(2000, 1, 2)},
        {"1/2/49", QDate(2049, 1, 2)},
        {"1/2/50", QDate(1950, 1, 2)},
        {"02/29/2000", QDate(2000, 2, 29)},
        {"02/30/2000", QDate()},
        {"13/01/99", QDate()},
        {"abc", QDate()},
        {"", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data::parseShortDate(QString::fromLatin1(c.text)), c.expected) << c.text;

    data::setCenturyDates(false);
    EXPECT_EQ(data::formatShortDate(QDate(1999, 12, 31)), QStringLiteral("12/31/99"));
    data::setCenturyDates(true);
    EXPECT_EQ(data::formatShortDate(QDate(1999, 12, 31)), QStringLiteral("12/31/1999"));
    data::setCenturyDates(false);
    EXPECT_EQ(data::formatShortDate(QDate()), QString());
}
