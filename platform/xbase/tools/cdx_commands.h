#pragma once
// The index commands of `vkdb`: reindex, check, seek, and `dump --tag NAME` and the tag lines of `info`.

#include <functional>
#include <string>
#include <vector>

#include "platform/xbase/schema.h"
#include "platform/xbase/tools/vkdb_commands.h"

namespace xbase::vkdb {

// Where reindex finds the tags of a table whose index file is missing or too damaged to name its
// tags (e.g. the data dictionary); given the table's file name, empty when it does not know the table.
using TagSource = std::function<std::vector<TagSpec>(const std::string& tableFileName)>;

// Also makes tables open their structural index.
void addIndexCommands(CommandSet& set, TagSource tagSource = {});

}  // namespace xbase::vkdb
