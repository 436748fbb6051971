#pragma once
// The staff table's PASSWORD field holds only the one-way form of a password (core/password.h). The
// maintenance tools that write any field of any table (import, global replace) go through here so that
// a password never reaches the disk in clear.

#include <QString>
#include <functional>
#include <span>

namespace xbase {
class Table;
}

namespace admin {

// True when `field` of the table file `tableFile` holds passwords (STAF.DBF's PASSWORD, any case).
bool holdsPasswords(const QString& tableFile, const QString& field);

// For an import into `destination`: a step that replaces each record's clear-text PASSWORD by its
// one-way form (values already in that form are kept). Empty when the table holds no passwords.
std::function<void(std::span<char> record)> passwordHasher(const xbase::Table& destination);

}  // namespace admin
