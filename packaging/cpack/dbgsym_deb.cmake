# cpack's post-build step: the debug symbols split_debug.cmake kept become
# <package>-dbgsym_<version>_<arch>.deb beside the package, made as
# dh_gencontrol makes Debian's own: Section debug, Auto-Built-Package
# debug-symbols, the build IDs it holds, a dependency on exactly this version
# of the package, and its documentation directory a link to the package's.

set(name "${CPACK_PACKAGE_NAME}-dbgsym")
set(debug_root "${CPACK_TOPLEVEL_DIRECTORY}/${name}")
if(NOT IS_DIRECTORY "${debug_root}/usr/lib/debug")
  message(FATAL_ERROR "${debug_root}: no debug symbols were kept")
endif()
file(READ "${debug_root}.build-ids" build_ids)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(version "${CPACK_PACKAGE_VERSION}")

file(REMOVE_RECURSE "${debug_root}/DEBIAN" "${debug_root}/usr/share")
file(MAKE_DIRECTORY "${debug_root}/DEBIAN" "${debug_root}/usr/share/doc")
file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${debug_root}/usr/share/doc/${name}" SYMBOLIC)

set(md5sums "")
set(size 0)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${debug_root}" "${debug_root}/usr/*")
list(SORT files)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${debug_root}/${file}")
    continue()
  endif()
  file(MD5 "${debug_root}/${file}" sum)
  string(APPEND md5sums "${sum}  ${file}\n")
  file(SIZE "${debug_root}/${file}" bytes)
  math(EXPR size "${size} + (${bytes} + 1023) / 1024")
endforeach()
file(WRITE "${debug_root}/DEBIAN/md5sums" "${md5sums}")

file(WRITE "${debug_root}/DEBIAN/control" "Package: ${name}
Source: ${CPACK_PACKAGE_NAME}
Version: ${version}
Auto-Built-Package: debug-symbols
Architecture: ${arch}
Maintainer: ${CPACK_PACKAGE_CONTACT}
Installed-Size: ${size}
Depends: ${CPACK_PACKAGE_NAME} (= ${version})
Section: debug
Priority: optional
Description: debug symbols for ${CPACK_PACKAGE_NAME}
Build-Ids: ${build_ids}
")

set(deb "${CPACK_PACKAGE_DIRECTORY}/${name}_${version}_${arch}.deb")
execute_process(COMMAND dpkg-deb --root-owner-group --build "${debug_root}" "${deb}"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "- package: ${deb} generated.")
