# The Debian package tessaly_<version>_amd64.deb: both programs, the three
# simulators, libvJoyInterface.so and what a desktop and systemd need to use
# them. Installed under /usr (CPack's packaging prefix); the few files whose
# place is fixed by the system (/etc) are given as absolute paths.
set(here ${CMAKE_CURRENT_LIST_DIR})

set(shipped_programs tessaly skerrit tracker-sim controller-sim frame-viewer)
install(TARGETS ${shipped_programs} RUNTIME DESTINATION bin)

# Private to tessaly, which loads it by name: found through tessaly's RUNPATH
# ($ORIGIN/../lib/tessaly, set beside the program's target), so nothing else
# on the system sees it.
install(TARGETS vJoyInterface LIBRARY DESTINATION lib/tessaly)

install(FILES ${here}/tessaly.desktop DESTINATION share/applications)
install(FILES ${here}/tessaly-autostart.desktop DESTINATION /etc/xdg/autostart RENAME tessaly.desktop)
foreach(size 16 24 32 48 64 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tessaly-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tessaly.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/tessaly.svg DESTINATION share/icons/hicolor/scalable/apps)

install(FILES ${here}/60-tessaly-uinput.rules DESTINATION lib/udev/rules.d)
install(FILES ${here}/tessaly-uinput.conf DESTINATION lib/modules-load.d RENAME tessaly.conf)
install(FILES ${here}/skerrit@.service DESTINATION lib/systemd/system)

# Documentation: the copyright notice and changelog Debian asks for, a manual
# page per program, the README, and skerrit's commented example configuration.
# Debian keeps changelogs and manual pages compressed (gzip -n: reproducible).
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${here}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
set(manual_pages tessaly skerrit tracker-sim controller-sim frame-viewer)
set(compressed ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
foreach(page IN LISTS manual_pages)
  set(page_gz ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${here}/man/${page}.1 > ${page_gz}
    DEPENDS ${here}/man/${page}.1
    VERBATIM)
  list(APPEND compressed ${page_gz})
  install(FILES ${page_gz} DESTINATION share/man/man1)
endforeach()
add_custom_target(package_compressed_docs ALL DEPENDS ${compressed})
add_dependencies(package_inputs ${shipped_programs} vJoyInterface package_compressed_docs)
install(FILES ${here}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION share/doc/tessaly)
install(FILES ${PROJECT_SOURCE_DIR}/relay/config.example.ini DESTINATION share/doc/tessaly/examples
  RENAME skerrit-config.ini)
install(FILES ${here}/70-tessaly-uinput-group.rules DESTINATION share/doc/tessaly/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the programs link (Qt, inih, libevdev, ...).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Simplified Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_PACKAGE_DESCRIPTION
"Tessaly is a tray program that bridges hand-held controllers (six keys and
a thumb joystick, over a serial port or UDP) to virtual joysticks on uinput,
so any game sees an ordinary joystick. Skerrit relays the ASCII UDP frames of
an optical tracking system and adds each controller's keys, joystick and
tracked pose to every frame; run one per folder with skerrit@.service.
Includes the simulators tracker-sim, controller-sim and frame-viewer.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${here}/postinst ${here}/prerm ${here}/postrm ${here}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
