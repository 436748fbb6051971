#include "admin/reindex_steps.h"

#include "core/data_dictionary.h"

namespace admin {

namespace {

std::vector<ReindexStep> buildSteps() {
    static const char* const kOrder[] = {
        "COURSE",   "DEPT",     "ITEM",    "LIBRARY",  "LOCATION", "NETWORK", "POITEM",
        "PRIORITY", "PRODTYPE", "PRODUCT", "PURCHASE", "SOLUTION", "STAF",    "TASKS",
        "TASKTYPE", "TRAIHIST", "VENDOR",  "WORKSTAT", "LIBRARY",  "PROGRAM", "EXCLUDE"};
    std::vector<ReindexStep> steps;
    for (const char* name : kOrder) {
        ReindexStep step{name, core::tableSpec(name).tags};
        // Plain tags: every record, duplicates allowed, whatever else a tag of the file once carried.
        for (auto& tag : step.tags) {
            tag.forExpr.clear();
            tag.unique = false;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace

const std::vector<ReindexStep>& reindexSteps() {
    static const std::vector<ReindexStep> steps = buildSteps();
    return steps;
}

int reindexTagTotal() {
    int total = 0;
    for (const auto& step : reindexSteps())
        total += int(step.tags.size());
    return total;
}

}  // namespace admin
