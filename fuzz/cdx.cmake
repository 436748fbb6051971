# The compound index reader under libFuzzer, run like the others as a short ctest test.
target_compile_options(vk_xbase_cdx PRIVATE ${fuzz_flags})
add_executable(fuzz_cdx_index ${CMAKE_CURRENT_LIST_DIR}/cdx_index_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/cdx_index_input.cpp)
target_link_libraries(fuzz_cdx_index PRIVATE vk_xbase_cdx)
target_compile_options(fuzz_cdx_index PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_link_options(fuzz_cdx_index PRIVATE -fsanitize=fuzzer,address,undefined)
vk_warnings(fuzz_cdx_index)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_cdx_index)
add_test(NAME fuzz_cdx_index
         COMMAND fuzz_cdx_index -max_total_time=${VK_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=5 -print_final_stats=1
                 ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_cdx_index ${CMAKE_CURRENT_SOURCE_DIR}/seeds/cdx
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# A fixed table opened with an index made from the input: every tag walked both ways.
add_executable(fuzz_table_index ${CMAKE_CURRENT_LIST_DIR}/table_index_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/table_index_input.cpp)
target_link_libraries(fuzz_table_index PRIVATE vk_xbase_cdx)
target_compile_options(fuzz_table_index PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
target_link_options(fuzz_table_index PRIVATE -fsanitize=fuzzer,address,undefined)
vk_warnings(fuzz_table_index)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_table_index)
add_test(NAME fuzz_table_index
         COMMAND fuzz_table_index -max_total_time=${VK_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=5 -print_final_stats=1
                 ${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_table_index ${CMAKE_CURRENT_SOURCE_DIR}/seeds/table_index
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
