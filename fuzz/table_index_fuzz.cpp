// libFuzzer target: a fixed table opened with an index made from the input, every tag walked both ways.

#include <cstddef>
#include <cstdint>

#include "fuzz/table_index_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xbase::cdx::exerciseTableIndexEdits(data, size);
    return 0;
}
