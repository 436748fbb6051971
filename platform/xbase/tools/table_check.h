#pragma once
// What `vkdb check` finds wrong in a table's own files, beyond what opening the table already refuses:
// a header length that does not fit the field list, whole records past the header's count (another
// program's append that never counted them, or a count cut back), a memo file whose next free block or
// block size is impossible, and memo pointers or lengths that reach outside the memo file. Reads only.

#include <string>
#include <vector>

#include "platform/xbase/table.h"

namespace xbase::vkdb {

// The problems found, each a sentence; empty when sound. Throws IoError when a file cannot be read.
std::vector<std::string> checkTableFiles(Table& table);

}  // namespace xbase::vkdb
