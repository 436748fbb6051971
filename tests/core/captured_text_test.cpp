// Captured files as the editor reads and writes them, and the audit file names of a workstation.

#include <gtest/gtest.h>

#include "core/audit_file_names.h"
#include "core/captured_text.h"
#include "core/rich_text.h"

namespace {

using core::CapturedFormat;

TEST(CapturedText, TextFilesKeepEncodingAndLineEndsThroughAnEdit) {
    struct Case {
        const char* what;
        QByteArray bytes;
        CapturedFormat::Encoding encoding;
        bool bom;
        bool crlf;
        QString text;
    };
    const Case cases[] = {
        {"DOS file, Windows-1252", QByteArray("PATH C:\\DOS\r\nREM caf\xE9 \x80\r\n"),
         CapturedFormat::Encoding::Windows1252, false, true,
         QStringLiteral("PATH C:\\DOS\nREM caf\u00E9 \u20AC\n")},
        {"LF only, ASCII", QByteArray("[boot]\nshell=progman.exe"), CapturedFormat::Encoding::Windows1252,
         false, false, QStringLiteral("[boot]\nshell=progman.exe")},
        {"UTF-8", QByteArray("caf\xC3\xA9\n"), CapturedFormat::Encoding::Utf8, false, false,
         QStringLiteral("caf\u00E9\n")},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBFx\r\n"), CapturedFormat::Encoding::Utf8, true, true,
         QStringLiteral("x\n")},
        {"bytes Windows-1252 leaves undefined", QByteArray("a\x81\x8D\x8F\x90\x9D"),
         CapturedFormat::Encoding::Windows1252, false, false, QString()},
        {"empty", QByteArray(), CapturedFormat::Encoding::Windows1252, false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const core::CapturedText read = core::decodeCaptured(c.bytes);
        EXPECT_EQ(read.format.kind, CapturedFormat::Kind::PlainText);
        EXPECT_EQ(read.format.encoding, c.encoding);
        EXPECT_EQ(read.format.byteOrderMark, c.bom);
        EXPECT_EQ(read.format.crlf, c.crlf);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(read.text, c.text);
        }
        // Unchanged text is written back byte for byte.
        EXPECT_EQ(core::encodeCaptured(read.text, read.format), c.bytes);
    }
    // An added line takes the file's line end and code page.
    const core::CapturedText dos = core::decodeCaptured(QByteArray("A\r\n"));
    EXPECT_EQ(core::encodeCaptured(dos.text + QStringLiteral("\u00E9\n"), dos.format),
              QByteArray("A\r\n\xE9\r\n"));
}

TEST(CapturedText, RichTextIsReadAsTextAndWrittenBackAsRichText) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss MS Sans Serif;}}{\\colortbl "
        ";\\red0\\green0\\blue0;}\r\n"
        "{\\*\\generator Riched20 5.0;}\\viewkind4\\uc1\\pard\\cf1\\f0\\fs16 FILES=40\\par\r\n"
        "\\b BUFFERS\\b0 =\\tab 20 caf\\'e9 \\u8364?\\par\r\n"
        "C:\\\\DOS \\{x\\}\\par\r\n}\r\n";
    const core::CapturedText read = core::decodeCaptured(rtf);
    EXPECT_EQ(read.format.kind, CapturedFormat::Kind::RichText);
    EXPECT_EQ(read.text, QStringLiteral("FILES=40\nBUFFERS=\t20 caf\u00E9 \u20AC\nC:\\DOS {x}\n"));

    const QString edited = read.text + QStringLiteral("DEVICE=\u4E2D\\{}");
    const QByteArray written = core::encodeCaptured(edited, read.format);
    EXPECT_TRUE(core::isRichText(written));
    EXPECT_EQ(core::decodeCaptured(written).text, edited);

    // Damaged documents give what could be read, never a crash.
    for (const QByteArray& broken :
         {QByteArray("{\\rtf1 abc"), QByteArray("{\\rtf1 \\'4"), QByteArray("{\\rtf1 }}}x"),
          QByteArray("{\\rtf1 \\u"), QByteArray("{\\rtf1 \\u65\\'")})
        (void)core::richTextToPlain(broken);
    EXPECT_EQ(core::richTextToPlain("{\\rtf1 abc"), QStringLiteral("abc"));
}

TEST(AuditFileNames, NamesAreBuiltOnlyFromUsableNumbersAndIndexes) {
    EXPECT_EQ(core::capturedFileName(12, 1), QStringLiteral("12.F1"));
    EXPECT_EQ(core::capturedFileName(999999, 10), QStringLiteral("999999.F10"));
    EXPECT_EQ(core::programListFileName(7), QStringLiteral("FI7.dbf"));
    EXPECT_FALSE(core::capturedFileName(12, 0));
    EXPECT_FALSE(core::capturedFileName(12, 11));
    EXPECT_FALSE(core::capturedFileName(-1, 1));
    EXPECT_FALSE(core::programListFileName(-3));

    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "a\nb"})
        EXPECT_FALSE(core::isPlainFileName(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(core::auditDataFilePath(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(core::auditDataFilePath(QStringLiteral("../WORKSTAT.DBF")).isEmpty());
}

}  // namespace
