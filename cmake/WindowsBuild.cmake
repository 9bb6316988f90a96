# Extra steps of the `windows` preset (MinGW-w64 cross build), included at the
# end of the top-level project() call through CMAKE_PROJECT_ControllerBridge_INCLUDE.
#  - GoogleTest is not packaged for MinGW: it is built from Debian's source
#    package `googletest` (/usr/src/googletest), and find_package(GTest) is
#    pointed at those targets.
include_guard(GLOBAL)

if(NOT WIN32)
  return()
endif()

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
if((NOT DEFINED BUILD_TESTING OR BUILD_TESTING) AND EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
       "# GoogleTest comes from the source build added in cmake/WindowsBuild.cmake.\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT TRUE)\n")
endif()

# ctest waits for a test until every process holding its output has ended.
# Wine's background processes (services, explorer) would hold on to the
# output of the test that happened to start them, and a server that goes
# down between tests starts them again each time. The fixture starts the
# server (kept up 30 s past its last client) and those processes first, with
# their output sent nowhere. Test folders add the returned properties.
find_program(WINESERVER_PROGRAM wineserver)
function(windows_test_fixture out)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT WINE_PROGRAM OR NOT WINESERVER_PROGRAM)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # Defined once for the whole build: if(TEST) sees one folder only.
  get_property(defined GLOBAL PROPERTY WINDOWS_WINE_FIXTURE_DEFINED)
  if(NOT defined)
    set_property(GLOBAL PROPERTY WINDOWS_WINE_FIXTURE_DEFINED TRUE)
    add_test(NAME windows_wine_start COMMAND sh -c
      "\"${WINESERVER_PROGRAM}\" -p 30 </dev/null >/dev/null 2>&1; \"${WINE_PROGRAM}\" wineboot </dev/null >/dev/null 2>&1")
    set_tests_properties(windows_wine_start PROPERTIES
      FIXTURES_SETUP windows_wine
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all"
      TIMEOUT 240)
    # Wine's background processes keep the server up for good: end them all
    # once the tests are done, so no Wine process outlives them.
    # (A server that already went reports failure; that is fine.)
    add_test(NAME windows_wine_stop COMMAND sh -c "\"${WINESERVER_PROGRAM}\" -k; true")
    set_tests_properties(windows_wine_stop PROPERTIES
      FIXTURES_CLEANUP windows_wine
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
      TIMEOUT 60)
  endif()
  set(${out} FIXTURES_REQUIRED windows_wine PARENT_SCOPE)
endfunction()
