# The compound index layer: page file, node codec, tag trees and the tag directory.
find_package(Threads REQUIRED)
vk_library(vk_xbase_cdx SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cdx_key.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_tag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_tag_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_key_sorter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_index_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdx_key_query.cpp
  DEPS vk_xbase Threads::Threads)
