#pragma once
// The tables the pack and reindex works through, in order, each with the tags it gets: those the data
// dictionary gives the table, in the dictionary's order. LIBRARY comes twice; the second pass repeats
// the first. Tables without tags (audit log, history, settings, next numbers, templates, the report
// catalogue) are not part of it.

#include <string>
#include <vector>

#include "platform/xbase/schema.h"

namespace admin {

struct ReindexStep {
    std::string table;  // in capitals, without extension: "ITEM"
    std::vector<xbase::TagSpec> tags;
};

const std::vector<ReindexStep>& reindexSteps();

// The tags of every step together: one step of the overall gauge each.
int reindexTagTotal();

}  // namespace admin
