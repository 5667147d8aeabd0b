# tarvo_embed_assets(<target> <dir>): a static library <target> that holds every
# file below <dir> as a byte array, the table of names, addresses and sizes and the
# lookup declared in assets/asset_table.h. Libraries only include that header;
# each executable links exactly one such library (tests may link another set).
# Names are the paths relative to <dir>. Code and build files there are skipped.
function(tarvo_embed_assets target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)(CMakeLists\\.txt|README[^/]*|[^/]*\\.(h|cpp|cmake))$")
  list(SORT files)
  set(abs_files "")
  foreach(f IN LISTS files)
    list(APPEND abs_files ${dir}/${f})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} "-DFILES=${files}" -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteAssetTable.cmake
    DEPENDS ${abs_files} ${PROJECT_SOURCE_DIR}/cmake/WriteAssetTable.cmake
    COMMENT "Embedding ${dir}"
    VERBATIM)
  add_library(${target} STATIC ${out} ${PROJECT_SOURCE_DIR}/assets/asset_table.cpp)
endfunction()
