#pragma once
// How a captured file is held on disk, so that saving it writes the same kind of file it was: an RTF
// document stays RTF; a text file stays a text file in its encoding (Windows-1252, or UTF-8 when the
// bytes are UTF-8), with its byte-order mark and its line ends (CR LF or LF).

#include <QByteArray>
#include <QString>

namespace core {

struct CapturedFormat {
    enum class Kind { PlainText, RichText };
    enum class Encoding { Windows1252, Utf8 };
    Kind kind = Kind::PlainText;
    Encoding encoding = Encoding::Windows1252;
    bool byteOrderMark = false;
    bool crlf = false;
};

struct CapturedText {
    QString text;  // lines separated by "\n"
    CapturedFormat format;
};

// Reads the file's bytes as the editor shows them.
CapturedText decodeCaptured(const QByteArray& bytes);

// The bytes to write for `text` in `format`. Characters a Windows-1252 file cannot hold become "?".
QByteArray encodeCaptured(const QString& text, const CapturedFormat& format);

}  // namespace core
