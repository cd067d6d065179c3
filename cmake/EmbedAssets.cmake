# tv_embed_assets(TARGET <target> NAME <name> BASE_DIR <dir> FILES <file>...)
#
# Turns files into C++ byte arrays at build time and adds them to <target>,
# with a lookup by path relative to BASE_DIR:
#   #include "embedded/<name>.h"
#   std::optional<std::string_view> tv::embedded::<name>::find("page/runtime.js");
# Every array ends with a NUL that is not part of the view, so text assets can
# be handed to C APIs as they are. A changed file is re-embedded on the next build.

set(TV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedAssetsGenerate.cmake CACHE INTERNAL "")

function(tv_embed_assets)
  cmake_parse_arguments(E "" "TARGET;NAME;BASE_DIR" "FILES" ${ARGN})
  if(NOT E_TARGET OR NOT E_NAME OR NOT E_BASE_DIR)
    message(FATAL_ERROR "tv_embed_assets needs TARGET, NAME and BASE_DIR")
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_NAME})
  set(header ${out_dir}/embedded/${E_NAME}.h)
  set(source ${out_dir}/embedded_${E_NAME}.cpp)
  set(abs_files)
  set(rel_files)
  foreach(f ${E_FILES})
    get_filename_component(abs ${f} ABSOLUTE BASE_DIR ${E_BASE_DIR})
    file(RELATIVE_PATH rel ${E_BASE_DIR} ${abs})
    list(APPEND abs_files ${abs})
    list(APPEND rel_files ${rel})
  endforeach()
  string(REPLACE ";" "|" abs_arg "${abs_files}")
  string(REPLACE ";" "|" rel_arg "${rel_files}")
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNAME=${E_NAME} -DHEADER=${header} -DSOURCE=${source}
            "-DFILES=${abs_arg}" "-DRELS=${rel_arg}" -P ${TV_EMBED_SCRIPT}
    DEPENDS ${abs_files} ${TV_EMBED_SCRIPT}
    COMMENT "Embedding assets ${E_NAME}"
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${source} ${header})
  target_include_directories(${E_TARGET} PUBLIC ${out_dir})
endfunction()
