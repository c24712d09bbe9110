# Debian's hardening flags, as dpkg-buildflags gives them with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, for every build a user gets: stack
# protector, _FORTIFY_SOURCE, format checks, -z relro -z now. PIE comes from
# CMAKE_POSITION_INDEPENDENT_CODE. Where dpkg-buildflags is missing, the same
# list as Debian 12 gives. The optimisation and debug flags stay the build
# type's, and the build paths are mapped out by the caller.
#
# MAGLIM_DEB_ARCH, when set (a cross build), asks for that architecture's.

set(debian_fallback_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
set(debian_fallback_CXXFLAGS
  -fstack-protector-strong -Wformat -Werror=format-security)
set(debian_fallback_LDFLAGS -Wl,-z,relro -Wl,-z,now)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)

# Sets OUT to the flags of KIND (CPPFLAGS, CXXFLAGS or LDFLAGS), as a list.
function(debian_hardening_flags kind out)
  set(flags ${debian_fallback_${kind}})
  if(DPKG_BUILDFLAGS)
    set(environment DEB_BUILD_MAINT_OPTIONS=hardening=+all)
    if(MAGLIM_DEB_ARCH)
      list(APPEND environment DEB_HOST_ARCH=${MAGLIM_DEB_ARCH})
    endif()
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${environment}
              ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE queried OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(status EQUAL 0)
      separate_arguments(flags UNIX_COMMAND "${queried}")
    endif()
  endif()
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

debian_hardening_flags(CPPFLAGS hardening_cppflags)
debian_hardening_flags(CXXFLAGS hardening_cxxflags)
debian_hardening_flags(LDFLAGS hardening_ldflags)

if(MAGLIM_SANITIZE OR MAGLIM_FUZZ)
  # The sanitizers replace the functions that _FORTIFY_SOURCE checks.
  list(FILTER hardening_cppflags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
endif()
# _FORTIFY_SOURCE needs optimisation; a Debug build goes without it.
list(TRANSFORM hardening_cppflags REPLACE "^(-D_FORTIFY_SOURCE.*)$"
  "$<$<NOT:$<CONFIG:Debug>>:\\1>")

add_compile_options(${hardening_cppflags} ${hardening_cxxflags})
add_link_options(${hardening_ldflags})

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
