#include "core/staff_password.h"

#include "core/password.h"
#include "core/windows1252.h"
#include "platform/xbase/table.h"

namespace core {

bool verifyStaffPassword(xbase::Table& staff, const QString& typed) {
    const int field = staff.requireField("PASSWORD");
    const auto result = checkPassword(typed, fromWindows1252(staff.getString(field)));
    if (result == PasswordCheck::Wrong)
        return false;
    // The one-way form replaces the clear text where the table can be written; a read-only copy of
    // the data directory keeps it for later.
    if (result == PasswordCheck::RightClearText && !staff.readOnly()) {
        const uint32_t recno = staff.recno();
        if (staff.lockRecord(recno)) {
            staff.refresh();
            // Replace only what was checked: another user may have set a new password meanwhile.
            if (checkPassword(typed, fromWindows1252(staff.getString(field))) ==
                PasswordCheck::RightClearText) {
                staff.putString(field, hashPassword(typed).toStdString());
                staff.flush();
            }
            staff.unlockRecord(recno);
        }
    }
    return true;
}

}  // namespace core
