#pragma once
// The password check of a login against the current record of the staff table, with the replacement
// of an older clear-text password by its one-way form.

#include <QString>

namespace xbase {
class Table;
}

namespace core {

// True when `typed` is the password of the staff table's current record (an empty PASSWORD admits
// anything). When it was right against an older clear-text value, the value is replaced by its
// one-way form under the record's lock; when the lock cannot be had the login is still accepted and
// the replacement waits for the next login, as it does on a table opened read-only.
bool verifyStaffPassword(xbase::Table& staff, const QString& typed);

}  // namespace core
