#include "admin/define_context.h"

#include <algorithm>

namespace admin {

DefineTablesContext& defineContext() {
    static DefineTablesContext context;
    return context;
}

DefineTablesHooks& defineTablesHooks() {
    static DefineTablesHooks hooks;
    return hooks;
}

int bestLevel(std::initializer_list<int> modules) {
    int best = 255;
    for (int module : modules) {
        int level = defineContext().rights[module];
        if (level == 0)
            level = core::alFullAccess;
        best = std::min(best, level);
    }
    return best;
}

}  // namespace admin
