# Hardened programs and libraries for the ordinary builds (the packages are
# made from them); the sanitizer and fuzz builds bring instrumentation of
# their own and are left as they are.
#   Linux: the hardening flags of Debian's dpkg-buildflags (stack protector,
#   _FORTIFY_SOURCE, format checks, full RELRO with immediate binding), taken
#   from it when it is installed, else the same list written out; and PIE.
#   Windows (MinGW-w64): ASLR with high entropy and DEP (NX).
# scripts/test-package checks every installed binary for them.
option(HARDEN "Build hardened binaries (stack protector, fortify, RELRO, PIE; ASLR and DEP on Windows)" ON)
if(NOT HARDEN OR SANITIZE OR SANITIZE_THREAD OR FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

if(WIN32)
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  return()
endif()

set(hardening_compile -fstack-protector-strong -Wformat -Werror=format-security)
set(hardening_define -D_FORTIFY_SOURCE=2)
set(hardening_link -Wl,-z,relro -Wl,-z,now)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(DPKG_BUILDFLAGS)
  # Only the hardening part: optimisation and debug flags stay the preset's.
  function(hardening_flags kind pattern out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      return()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags INCLUDE REGEX "${pattern}")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  hardening_flags(CXXFLAGS "^-(fstack-protector|fstack-clash|fcf-protection|Wformat|Werror=format)" hardening_compile)
  hardening_flags(CPPFLAGS "^-D_FORTIFY_SOURCE" hardening_define)
  hardening_flags(LDFLAGS "^-Wl,-z," hardening_link)
endif()
message(STATUS "Hardening: ${hardening_compile} ${hardening_define} ${hardening_link} -pie")

add_compile_options(${hardening_compile})
# _FORTIFY_SOURCE works only with optimisation; a Debug build would warn.
string(REPLACE "-D" "" hardening_define "${hardening_define}")
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:${hardening_define}>)
add_link_options(${hardening_link})
# CMAKE_POSITION_INDEPENDENT_CODE then links programs as PIE (-pie).
include(CheckPIESupported)
check_pie_supported()
