# Helpers that give every target of ours the same warnings and test set-up.

# Warnings are errors in the project's own builds (scripts/build and scripts/test turn VK_WERROR on), not
# for whoever builds a release with another compiler, whose new warnings must not stop the build.
option(VK_WERROR "Treat compiler warnings as errors" OFF)

function(vk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vk_library(NAME SOURCES ... [DEPS ...]) : a static library of ours, its folder on the include path
# of whoever links it as <layer>/<file>.h relative to the source root.
function(vk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vk_warnings(${name})
endfunction()

# vk_test(NAME SOURCES ... [DEPS ...] [GUI]) : a GoogleTest program registered with ctest.
# GUI tests get a QApplication on the offscreen platform and need no display.
function(vk_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vk_warnings(${name})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vk_test_support_gui ${ARG_DEPS})
  else()
    target_link_libraries(${name} PRIVATE vk_test_support ${ARG_DEPS})
  endif()
  target_link_libraries(${name} PRIVATE vk_test_folders)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               LABELS "${name}"
               TIMEOUT 300)
endfunction()

# vk_bench(NAME SOURCES ... [DEPS ...]) : a Google Benchmark program, built but not run by ctest.
function(vk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vk_warnings(${name})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_DEPS})
endfunction()
