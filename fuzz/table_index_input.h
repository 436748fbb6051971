#pragma once
// Feeds arbitrary bytes to a table's index: a fixed table of a few dozen records opens with an index
// file made from the input, and every tag is walked forwards and backwards in its order, with seeks and
// the check. Damage must end in an IndexError (or another xbase::Error), never a crash, and no walk may
// take more steps than the index file could hold keys: a walk that does is a loop, and aborts.
//
// The input edits a sound index rather than replacing it, so that nearly every input reaches the
// walks: its first byte picks the index (the table's own, or that of a table of the same shape with
// other records), then each four bytes are an edit (a three-byte offset and a byte to store there), and a
// last odd byte cuts the file short. Shared by the libFuzzer target and the smoke test.

#include <cstddef>
#include <cstdint>

namespace xbase::cdx {

void exerciseTableIndexEdits(const uint8_t* data, size_t size);

}  // namespace xbase::cdx
