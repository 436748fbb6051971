#pragma once
// Passwords of the staff table. The PASSWORD field (15 characters) never holds a password: it holds a
// marked, salted one-way form of the upper-cased password, so the comparison stays case-insensitive
// and a copy of the table gives no password away. An empty field means "no password".
//
// The stored form is 15 characters: the mark "$", a salt of 4 characters and 10 characters of
// PBKDF2-HMAC-SHA256 (200,000 rounds) over the upper-cased password in UTF-8, all in the alphabet
// "./0-9A-Za-z". A stored value without the mark is a clear-text password of an older installation.

#include <QString>

namespace core {

// The form to store for `password`; empty for an empty password. Draws a fresh salt each time.
QString hashPassword(const QString& password);

// True when `stored` is in the marked form (not an older clear-text password).
bool isPasswordHash(const QString& stored);

enum class PasswordCheck {
    Wrong,
    Right,
    // Right against an older clear-text value: the caller stores hashPassword(typed) in its place.
    RightClearText,
};

// Compares a typed password with the stored value (trailing blanks of the field removed), without
// regard to letter case, in time that does not depend on where they differ. An empty stored value
// admits any typed password, as it always did.
PasswordCheck checkPassword(const QString& typed, const QString& stored);

}  // namespace core
