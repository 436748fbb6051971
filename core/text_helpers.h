#pragma once
// Small text helpers shared by the filter dialogs and the path handling of several modules.

#include <QString>

namespace core {

// Removes leading and trailing space characters; tabs and every other character stay.
QString TrimBlanks(const QString& text);
// Removes trailing white space (the padding of a character field, a typed trailing blank).
QString TrimRight(const QString& text);

// Removes one trailing path separator, if the text ends in one. Paths are written with "/" here,
// but a stored path may still end in a "\", so either counts. Anything else is returned as it is.
QString StripTrailingBackslash(const QString& path);

}  // namespace core
