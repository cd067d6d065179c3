# tv_system_package(NAME MODULES...) — the imported target PkgConfig::NAME
# for these pkg-config modules, looked up once for the whole tree. Each
# lookup starts pkg-config a score of times, and for the web engine each of
# those reads its whole chain of .pc files: with a dozen folders asking for
# the same modules again, the lookups were most of a clean configure (about
# 50 s of its 57 on two loaded cores), which runs before anything compiles.
function(tv_system_package name)
  get_property(known GLOBAL PROPERTY TV_SYSTEM_PACKAGE_${name} SET)
  if(known)
    get_property(modules GLOBAL PROPERTY TV_SYSTEM_PACKAGE_${name})
    if(NOT modules STREQUAL "${ARGN}")
      message(FATAL_ERROR "PkgConfig::${name} is ${modules} already, not ${ARGN}")
    endif()
    return()
  endif()
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${ARGN})
  set_property(GLOBAL PROPERTY TV_SYSTEM_PACKAGE_${name} "${ARGN}")
endfunction()
