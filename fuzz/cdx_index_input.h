#pragma once
// Feeds arbitrary bytes to the index reader as an index file: every tag walked both ways, seeks, the
// structure check, and a few inserts and removals. Damage must end in an IndexError, never in a crash
// or a loop. Shared by the libFuzzer target and the smoke test that runs it briefly.

#include <cstddef>
#include <cstdint>

namespace xbase::cdx {

void exerciseIndexBytes(const uint8_t* data, size_t size);

}  // namespace xbase::cdx
