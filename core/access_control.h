#pragma once
// Who is logged in and what each of the eight module rights allows. One object exists while a user
// is logged in; the main window owns it and frees it when it closes, which ends the login.

#include <QString>
#include <array>
#include <stdexcept>

#include "core/access_level.h"

// Raised when the user cancels the login dialog; the program then ends without a message.
class ELoginCanceled : public std::runtime_error {
public:
    ELoginCanceled() : std::runtime_error("Login canceled by user") {}
};

class TAccessControl {
public:
    using Rights = std::array<unsigned char, core::kModuleCount>;

    // The login ID recorded for the set-up login, which has every right and no staff record.
    static constexpr const char* kSetupLoginId = "SYS";
    static constexpr int kLoginIdLength = 15;

    TAccessControl(const QString& loginId, const QString& userName, const Rights& rights);

    // The stored level of a module, unmapped. Only indexes 0 to 7 are valid.
    unsigned char ModuleRight(int module) const;
    QString LoginID() const { return loginId_; }
    QString UserName() const { return userName_; }

    // Each returns true once per login, then false.
    bool TakeOverdueWorkOrderNotice();
    bool TakeOverduePONotice();

private:
    Rights rights_;
    QString loginId_;
    QString userName_;
    bool overdueWorkOrderNotice_ = true;
    bool overduePONotice_ = true;
};
