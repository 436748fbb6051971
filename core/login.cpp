#include "core/login.h"

#include "core/login_dialog.h"
#include "core/settings_file.h"
#include "core/settings_tables.h"
#include "core/staff_password.h"
#include "platform/data/table.h"

namespace core {
namespace {

const char* const kRightFields[kModuleCount] = {"INVENTORY", "AUDITING", "PURCHASING", "HELPDESK",
                                                "TRAINING",  "LIBRARY",  "REPORTING",  "ADMINISTRA"};

std::unique_ptr<TAccessControl> fromStaffRecord(data::TTable& staff) {
    TAccessControl::Rights rights{};
    for (int i = 0; i < kModuleCount; ++i) {
        rights[static_cast<size_t>(i)] = static_cast<unsigned char>(staff.fieldByName(QString::fromLatin1(kRightFields[i]))->asInteger());
    }
    return std::make_unique<TAccessControl>(staff.fieldByName(QStringLiteral("LOGIN"))->asString(),
                                            staff.fieldByName(QStringLiteral("NAME"))->asString(), rights);
}

bool commandLineLogin(data::TTable& staff, const QStringList& arguments) {
    if (arguments.isEmpty()) return false;
    const QString login = arguments.at(0).trimmed();
    if (login.isEmpty()) return false;  // an empty login ID is never accepted
    if (!staff.findKey({login})) return false;
    return verifyStaffPassword(*staff.engine(), arguments.value(1));
}

}  // namespace

std::unique_ptr<TAccessControl> loginUser(QWidget* owner, const QStringList& arguments) {
    data::TTable staff;
    staff.setDatabaseName(QStringLiteral(".\\"));
    staff.setTableName(QStringLiteral("staf.dbf"));
    staff.setIndexName(QStringLiteral("LOGIN"));
    staff.open();

    if (commandLineLogin(staff, arguments)) return fromStaffRecord(staff);

    const bool newLogin = readGeneralSettings(".").newLogin;
    TfrmLogin dialog(owner, &staff, SettingsFile().setupCode(), newLogin);
    if (dialog.exec() != QDialog::Accepted) throw ELoginCanceled();
    if (dialog.setupLogin()) {
        TAccessControl::Rights all;
        all.fill(alFullAccess);
        return std::make_unique<TAccessControl>(QString::fromLatin1(TAccessControl::kSetupLoginId), QString(), all);
    }
    return fromStaffRecord(staff);
}

}  // namespace core
