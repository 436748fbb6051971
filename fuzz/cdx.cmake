# The index reader under libFuzzer (VK_FUZZ_ONLY builds, clang).
add_executable(cdx_index_fuzz ${CMAKE_CURRENT_LIST_DIR}/cdx_index_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/cdx_index_input.cpp)
target_include_directories(cdx_index_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(cdx_index_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(cdx_index_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(cdx_index_fuzz PRIVATE vk_xbase_cdx)
target_compile_options(vk_xbase_cdx PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
