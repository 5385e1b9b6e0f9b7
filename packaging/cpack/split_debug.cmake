# cpack's pre-build step: every ELF file in the staged tree is stripped as
# dh_strip strips it (--strip-unneeded, no .comment, no .note) after its debug
# symbols are copied, compressed, to <toplevel>/<package>-dbgsym/usr/lib/debug/
# .build-id/<xx>/<rest>.debug, where gdb and debuginfod look them up by the
# build ID. dbgsym_deb.cmake packages that tree once the .deb is made.

set(debug_root "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_NAME}-dbgsym")
file(REMOVE_RECURSE "${debug_root}")
set(build_ids "")

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_KOV_READELF}" --notes "${file}" OUTPUT_VARIABLE notes
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build ID; its debug symbols could not be found by it")
  endif()
  set(debug_file "${debug_root}/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  list(APPEND build_ids "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  get_filename_component(debug_dir "${debug_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${debug_dir}")
  execute_process(
    COMMAND "${CPACK_KOV_OBJCOPY}" --only-keep-debug --compress-debug-sections "${file}" "${debug_file}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${debug_file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(
    COMMAND "${CPACK_KOV_OBJCOPY}" --strip-unneeded --remove-section=.comment --remove-section=.note
            "--add-gnu-debuglink=${debug_file}" "${file}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
list(SORT build_ids)
list(JOIN build_ids " " build_ids)
file(WRITE "${debug_root}.build-ids" "${build_ids}")
