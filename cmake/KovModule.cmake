# Driver modules carry no C++ runtime: no exceptions, no RTTI, no guarded
# statics, and they are linked by the C driver so libstdc++ never comes in.
set(KOV_MODULE_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

# kov_module_objects(<target> <sources>...): an object library of module code.
function(kov_module_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_compile_options(${target} PRIVATE ${KOV_MODULE_COMPILE_OPTIONS})
  target_compile_definitions(${target} PRIVATE KOV_BUILDING_MODULE)
endfunction()

# kov_add_module(<name> <object libraries>...): the loadable module
# <name>.so, built from the shared interface, link and Linux platform code
# plus the module's own objects.
function(kov_add_module name)
  set(objects)
  foreach(lib IN LISTS ARGN ITEMS kov_interface_objs kov_link_objs kov_platform_linux_objs)
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(${name} MODULE ${objects})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  # Every symbol resolved at link time, so a module never asks its host for
  # one. Clang's sanitizer runtimes live in the executable, not in shared
  # objects, so under sanitizers a Clang-built module leaves them to the host.
  if(NOT (KOV_SANITIZE AND CMAKE_C_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  endif()
endfunction()
