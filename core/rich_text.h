#pragma once
// The little Rich Text Format the captured-file editor needs: the text of an RTF document (paragraphs,
// tabs, special characters, code-page and Unicode escapes; formatting is dropped), and an RTF document
// holding a plain text in the editor's font. Captures are text files; RTF appears only where an earlier
// editor saved one in that format.

#include <QByteArray>
#include <QString>

namespace core {

// True when the bytes start as an RTF document does ("{\rtf").
bool isRichText(const QByteArray& bytes);

// The text of an RTF document, paragraphs separated by "\n". Malformed input gives what could be read.
QString richTextToPlain(const QByteArray& rtf);

// An RTF document (Windows-1252, "MS Sans Serif" 8 point) that reads back as `text`.
QByteArray plainToRichText(const QString& text);

}  // namespace core
