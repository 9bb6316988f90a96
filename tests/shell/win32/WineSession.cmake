# A Wine session of its own for the Windows tests of the shell and window
# (tests/shell/win32/wine_session.py): Xvfb, the terminal broker behind COM21
# to COM28 and the prefix <build>/wineprefix-shell, started once before these
# tests and ended after them, so no Wine process outlives them.
# wine_session_test(NAME name COMMAND program args...) adds a test run inside it;
# these tests take turns (one settings file, one desktop).
include_guard(GLOBAL)

find_program(PYTHON3_PROGRAM python3 REQUIRED)
set(WINE_SESSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/wine_session.py)
set(WINE_SESSION_DIR ${CMAKE_BINARY_DIR}/wine-session)
set(WINE_SESSION_PREFIX ${CMAKE_BINARY_DIR}/wineprefix-shell)

add_test(NAME wine_session_start
  COMMAND ${PYTHON3_PROGRAM} ${WINE_SESSION_SCRIPT} start ${WINE_SESSION_DIR} ${WINE_SESSION_PREFIX})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 600
  RESOURCE_LOCK wine_session)
add_test(NAME wine_session_stop COMMAND ${PYTHON3_PROGRAM} ${WINE_SESSION_SCRIPT} stop ${WINE_SESSION_DIR})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session TIMEOUT 120
  RESOURCE_LOCK wine_session)

function(wine_session_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND ${PYTHON3_PROGRAM} ${WINE_SESSION_SCRIPT} run ${WINE_SESSION_DIR} -- ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES
    FIXTURES_REQUIRED wine_session RESOURCE_LOCK wine_session TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${ARG_ENVIRONMENT}" LABELS shell)
endfunction()
