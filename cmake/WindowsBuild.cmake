# Extra steps of the `windows` preset (MinGW-w64 cross build), included at the
# end of the top-level project() call through CMAKE_PROJECT_ControllerBridge_INCLUDE.
#  - GoogleTest is not packaged for MinGW: it is built from Debian's source
#    package `googletest` (/usr/src/googletest), and find_package(GTest) is
#    pointed at those targets.
#  - inih is not packaged for MinGW either: ini.c and cpp/INIReader.cpp are
#    built as the static library `inih` from Debian's source package
#    `libinih`, unpacked with its patches by scripts/fetch-inih.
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

set(INIH_SOURCE_DIR ${PROJECT_SOURCE_DIR}/build/third_party/libinih-59 CACHE PATH
    "inih sources (Debian source package libinih, from scripts/fetch-inih)")
if(NOT EXISTS ${INIH_SOURCE_DIR}/ini.c OR NOT EXISTS ${INIH_SOURCE_DIR}/cpp/INIReader.cpp)
  message(FATAL_ERROR "No inih sources in INIH_SOURCE_DIR (${INIH_SOURCE_DIR}): run scripts/fetch-inih, "
                      "or point INIH_SOURCE_DIR at an inih source tree with Debian's patches")
endif()
# Built as Debian builds its libinih (distro_install: handler line numbers on,
# other options at their defaults), so both programs read a file alike; the
# line limit is the run-time ini_max_line that Debian's patches add.
add_library(inih STATIC ${INIH_SOURCE_DIR}/ini.c ${INIH_SOURCE_DIR}/cpp/INIReader.cpp)
target_include_directories(inih SYSTEM PUBLIC ${INIH_SOURCE_DIR} ${INIH_SOURCE_DIR}/cpp)
target_compile_definitions(inih PUBLIC INI_HANDLER_LINENO=1)

# ctest waits for a test until every process holding its output has ended.
# Wine's background processes (services, explorer) would hold on to the
# output of the test that happened to start them, and a server that goes
# down between tests starts them again each time. The fixture starts the
# server (kept up 30 s past its last client) and those processes first, with
# their output sent nowhere, after importing the registry settings the test
# folders asked for (windows_wine_registry); the cleanup fixture ends the
# server and with it every Wine process of the prefix. Test folders add the
# properties windows_test_fixture returns.
find_program(WINESERVER_PROGRAM wineserver)
set(WINDOWS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINDOWS_WINE_REGISTRY_DIR ${CMAKE_BINARY_DIR}/wine-registry)
file(REMOVE_RECURSE ${WINDOWS_WINE_REGISTRY_DIR})
file(MAKE_DIRECTORY ${WINDOWS_WINE_REGISTRY_DIR})

# Registry settings that must be in place before the Wine server starts
# (Wine reads HKLM\Software\Wine\Ports only then): `content` is the body
# of a REGEDIT4 file, imported by the start fixture.
function(windows_wine_registry name content)
  file(WRITE ${WINDOWS_WINE_REGISTRY_DIR}/${name}.reg "REGEDIT4\n\n${content}\n")
endfunction()

function(windows_test_fixture out)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR OR NOT WINE_PROGRAM OR NOT WINESERVER_PROGRAM)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  # Defined once for the whole build: if(TEST) sees one folder only.
  get_property(defined GLOBAL PROPERTY WINDOWS_WINE_FIXTURE_DEFINED)
  if(NOT defined)
    set_property(GLOBAL PROPERTY WINDOWS_WINE_FIXTURE_DEFINED TRUE)
    set(environment "WINEPREFIX=${WINDOWS_WINE_PREFIX};WINEDEBUG=-all;WINE=${WINE_PROGRAM};WINESERVER=${WINESERVER_PROGRAM}")
    add_test(NAME windows_wine_start
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine-test-prefix start ${WINDOWS_WINE_REGISTRY_DIR})
    set_tests_properties(windows_wine_start PROPERTIES
      FIXTURES_SETUP windows_wine ENVIRONMENT "${environment}" TIMEOUT 300)
    add_test(NAME windows_wine_stop COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/wine-test-prefix stop)
    set_tests_properties(windows_wine_stop PROPERTIES
      FIXTURES_CLEANUP windows_wine ENVIRONMENT "${environment}" TIMEOUT 60)
  endif()
  set(${out} FIXTURES_REQUIRED windows_wine PARENT_SCOPE)
endfunction()
