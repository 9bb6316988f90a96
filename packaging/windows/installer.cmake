# The Windows installer Tessaly-<version>-win64-setup.exe (CPack's NSIS
# generator, makensis from Debian's nsis package): Tessaly.exe in the
# installation folder, Skerrit.exe with config.example.ini in Skerrit\, and
# Skerrit's working folder %ProgramData%\Skerrit (it reads config.ini from the
# folder it starts in; there a standard user can edit it, apart from the
# config.ini Tessaly reads beside itself) with a config.ini made from the
# example only when none is there, kept on removal; Start-menu shortcuts,
# firewall rules for both programs (UDP from the local subnet), an optional
# start with Windows, Skerrit as an optional Windows service (/SERVICE), and
# an uninstaller that first stops the service and asks a running Tessaly to
# exit. The vJoy driver is
# never included: users install it themselves.

# The file names come from the targets (Tessaly.exe and Skerrit.exe once
# their OUTPUT_NAME says so, as the version resource's OriginalFilename does);
# the shortcuts and the autostart entry use them.
foreach(program tessaly skerrit)
  get_target_property(name ${program} OUTPUT_NAME)
  if(NOT name)
    set(name ${program})
  endif()
  set(${program}_exe ${name}${CMAKE_EXECUTABLE_SUFFIX})
endforeach()
install(TARGETS tessaly RUNTIME DESTINATION .)
install(TARGETS skerrit RUNTIME DESTINATION Skerrit)
add_dependencies(package_inputs tessaly skerrit)
install(FILES ${PROJECT_SOURCE_DIR}/relay/config.example.ini DESTINATION Skerrit)
# Skerrit's console window takes its icon from app.ico in its working folder
# (the installer copies it there with the example).
install(FILES ${PROJECT_SOURCE_DIR}/resources/app.ico DESTINATION Skerrit)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_FILE_NAME "Tessaly-${PROJECT_VERSION}-win64-setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessaly)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tessaly)
set(CPACK_NSIS_PACKAGE_NAME Tessaly)
set(CPACK_NSIS_DISPLAY_NAME "Tessaly ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/app.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/app.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME ${tessaly_exe})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# No license text is shipped; CMake's placeholder must not be shown.
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")

# Shortcuts, the autostart choice and their removal live in installer.nsh.
set(CPACK_NSIS_DEFINES
"!define TESSALY_EXE \"${tessaly_exe}\"
!define SKERRIT_EXE \"${skerrit_exe}\"
!include \"${CMAKE_CURRENT_LIST_DIR}/installer.nsh\"")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "!insertmacro TessalyCreateShortcuts")
set(CPACK_NSIS_DELETE_ICONS_EXTRA "!insertmacro TessalyDeleteShortcuts")
# A running Tessaly exits, and a running Skerrit (service or console) stops,
# before their files are replaced.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "!insertmacro TessalyBeforeReplacingFiles")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro TessalyInstallAutostart")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro TessalyRemoveAutostart")

include(CPack)
