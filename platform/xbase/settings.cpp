#include "platform/xbase/settings.h"

#include <atomic>

namespace xbase {
namespace {
std::atomic<bool> gDeleted{false};
std::atomic<bool> gExact{false};
std::atomic<bool> gCentury{false};
}  // namespace

Settings settings() {
    return {gDeleted.load(), gExact.load(), gCentury.load()};
}

void setSettings(const Settings& s) {
    gDeleted = s.deleted;
    gExact = s.exact;
    gCentury = s.century;
}
void setDeleted(bool on) {
    gDeleted = on;
}
void setExact(bool on) {
    gExact = on;
}
void setCentury(bool on) {
    gCentury = on;
}

}  // namespace xbase
