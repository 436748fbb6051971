// libFuzzer target: arbitrary bytes as a compound index file.

#include <cstddef>
#include <cstdint>

#include "fuzz/cdx_index_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xbase::cdx::exerciseIndexBytes(data, size);
    return 0;
}
