#include "core/rich_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/data/code_page.h"

namespace core {

namespace {

// Groups whose text is not part of the document.
bool isHiddenDestination(const QByteArray& word) {
    static const char* const kHidden[] = {
        "fonttbl",  "colortbl",  "stylesheet",        "info",    "pict",      "object",
        "header",   "footer",    "headerl",           "headerr", "footerl",   "footerr",
        "footnote", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl"};
    for (const char* h : kHidden)
        if (word == h)
            return true;
    return false;
}

struct GroupState {
    bool hidden = false;
    int unicodeSkip = 1;  // characters that stand in for a \u character (\ucN)
};

class Reader {
public:
    explicit Reader(const QByteArray& rtf) : in_(rtf) {}

    QString read() {
        std::vector<GroupState> stack{GroupState{}};
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                stack.push_back(stack.back());
                // "{\*\dest ...}": a destination a reader may skip when it does not know it.
                if (in_.mid(pos_, 2) == "\\*")
                    stack.back().hidden = true;
            } else if (c == '}') {
                ++pos_;
                flushBytes();
                if (stack.size() > 1)
                    stack.pop_back();
            } else if (c == '\\') {
                controlWord(stack.back());
            } else if (c == '\r' || c == '\n') {
                ++pos_;  // line breaks of the file are not text
            } else {
                ++pos_;
                if (!stack.back().hidden)
                    bytes_.append(c);
            }
        }
        flushBytes();
        return out_;
    }

private:
    void flushBytes() {
        if (!bytes_.isEmpty())
            out_ += data::decodeText(std::string_view(bytes_.constData(), size_t(bytes_.size())),
                                     data::CodePage::Windows1252);
        bytes_.clear();
    }
    void emitText(const QString& text, const GroupState& g) {
        if (g.hidden)
            return;
        flushBytes();
        out_ += text;
    }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Skips what stands in for a \u character: plain characters, \'hh escapes or other control symbols.
    void skipFallback(int count) {
        while (count > 0 && pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
                    pos_ = std::min(pos_ + 4, in_.size());
                } else {
                    return;  // a control word ends the fallback
                }
            } else if (c == '\r' || c == '\n') {
                ++pos_;
                continue;
            } else {
                ++pos_;
            }
            --count;
        }
    }

    void controlWord(GroupState& g) {
        ++pos_;  // the backslash
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    if (!g.hidden)
                        bytes_.append(c);
                    return;
                case '~':
                    emitText(QString(QChar(0x00A0)), g);
                    return;
                case '_':
                    emitText(QStringLiteral("-"), g);
                    return;
                case '\'': {
                    const int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
                    const int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
                    if (hi >= 0 && lo >= 0) {
                        pos_ += 2;
                        if (!g.hidden)
                            bytes_.append(char(hi * 16 + lo));
                    }
                    return;
                }
                case '\r':
                case '\n':
                    emitText(QStringLiteral("\n"), g);  // "\<newline>" is a paragraph mark
                    return;
                case '*':
                    g.hidden = true;
                    return;
                default:
                    return;  // \- optional hyphen, \| and others: no text
            }
        }
        QByteArray word;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])))
            word.append(in_[pos_++]);
        bool hasParam = false;
        long param = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            hasParam = true;
            if (param < 1000000)
                param = param * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative)
            param = -param;
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;  // the delimiter belongs to the word

        if (isHiddenDestination(word)) {
            g.hidden = true;
        } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
            emitText(QStringLiteral("\n"), g);
        } else if (word == "tab") {
            emitText(QStringLiteral("\t"), g);
        } else if (word == "uc" && hasParam) {
            g.unicodeSkip = int(std::max(0L, param));
        } else if (word == "u" && hasParam) {
            const auto code = static_cast<char16_t>(param < 0 ? param + 65536 : param);
            emitText(QString(QChar(code)), g);
            skipFallback(g.unicodeSkip);
        } else if (word == "emdash") {
            emitText(QString(QChar(0x2014)), g);
        } else if (word == "endash") {
            emitText(QString(QChar(0x2013)), g);
        } else if (word == "bullet") {
            emitText(QString(QChar(0x2022)), g);
        } else if (word == "lquote") {
            emitText(QString(QChar(0x2018)), g);
        } else if (word == "rquote") {
            emitText(QString(QChar(0x2019)), g);
        } else if (word == "ldblquote") {
            emitText(QString(QChar(0x201C)), g);
        } else if (word == "rdblquote") {
            emitText(QString(QChar(0x201D)), g);
        }
        // Every other word is formatting.
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    QByteArray bytes_;  // code-page bytes not yet decoded
    QString out_;
};

}  // namespace

bool isRichText(const QByteArray& bytes) {
    return bytes.startsWith("{\\rtf");
}

QString richTextToPlain(const QByteArray& rtf) {
    return Reader(rtf).read();
}

QByteArray plainToRichText(const QString& text) {
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss MS Sans Serif;}}\r\n"
        "\\viewkind4\\uc1\\pard\\f0\\fs16 ";
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar ch : plain) {
        const char16_t u = ch.unicode();
        if (u == '\n' || u == '\r') {
            out += "\\par\r\n";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else {
            const QByteArray encoded = data::encodeText(QString(ch), data::CodePage::Windows1252);
            if (u >= 0x80 && encoded != "?") {
                out += QByteArray("\\'") + QByteArray::number(static_cast<unsigned char>(encoded[0]), 16);
            } else {
                // Outside the code page (or a control character): the Unicode escape, "?" for old readers.
                out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
            }
        }
    }
    out += "\r\n}\r\n";
    return out;
}

}  // namespace core
