add_library(vk_xbase_foreign_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/foreign_fixture.cpp)
target_include_directories(vk_xbase_foreign_fixture PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(vk_xbase_foreign_fixture PRIVATE VK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
vk_warnings(vk_xbase_foreign_fixture)

vk_test(xbase_cdx_tree_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_tree_test.cpp DEPS vk_xbase_cdx)
vk_test(xbase_cdx_foreign_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_foreign_test.cpp
        DEPS vk_xbase_cdx vk_xbase_foreign_fixture)
vk_test(xbase_cdx_fuzz_smoke_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_fuzz_smoke_test.cpp
        ${PROJECT_SOURCE_DIR}/fuzz/cdx_index_input.cpp ${PROJECT_SOURCE_DIR}/fuzz/table_index_input.cpp
        DEPS vk_xbase_cdx)
vk_test(xbase_cdx_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_table_test.cpp
        DEPS vk_xbase_cdx vk_xbase_foreign_fixture)
vk_test(xbase_cdx_vkdb_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_vkdb_test.cpp
        DEPS vk_xbase_cdx_vkdb vk_xbase_foreign_fixture)
vk_test(xbase_cdx_key_query_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_key_query_test.cpp DEPS vk_xbase_cdx)
vk_test(xbase_number_locale_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/number_locale_test.cpp DEPS vk_xbase_cdx)
vk_test(xbase_cdx_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdx_crash_test.cpp DEPS vk_xbase_cdx_vkdb)
