#include "core/access_control.h"

#include <utility>

TAccessControl::TAccessControl(const QString& loginId, const QString& userName, const Rights& rights)
    : rights_(rights), loginId_(loginId.left(kLoginIdLength)), userName_(userName) {}

unsigned char TAccessControl::ModuleRight(int module) const {
    if (module < 0 || module >= core::kModuleCount) throw std::out_of_range("module right index out of range");
    return rights_[static_cast<size_t>(module)];
}

bool TAccessControl::TakeOverdueWorkOrderNotice() { return std::exchange(overdueWorkOrderNotice_, false); }

bool TAccessControl::TakeOverduePONotice() { return std::exchange(overduePONotice_, false); }
