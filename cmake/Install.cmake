# What `cmake --install` puts in place: the engine and the front-end side by
# side in the program folder (SarvoGUI starts the Sarvo beside it) and, on
# Linux, what a desktop needs to offer SarvoGUI: lower-case command names, a
# desktop entry, the icon in the hicolor theme, AppStream metadata, manual
# pages and the copyright file. Only the three programs have install rules: the
# tests, the sample-disc generator and the fake engines install nothing.
include(GNUInstallDirs)

set(SARVO_APP_ID org.sarvo.SarvoGUI)
set(SARVO_LINUX_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(SARVO_ICON_DIR ${PROJECT_SOURCE_DIR}/gui/resources/icons)

set(sarvo_programs Sarvo)
if(TARGET SarvoInfo)
  list(APPEND sarvo_programs SarvoInfo)
endif()
if(TARGET SarvoGUI)
  list(APPEND sarvo_programs SarvoGUI)
endif()
install(TARGETS ${sarvo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# sarvo and sarvogui, as commands are usually spelt. The prefix is read when
# installing, so that `cmake --install --prefix` and DESTDIR both hold.
foreach(program IN LISTS sarvo_programs)
  string(TOLOWER ${program} lower)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${lower}\")
    message(STATUS \"Installing: \${link} -> ${program}\")
    file(CREATE_LINK ${program} \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endforeach()

install(FILES ${SARVO_LINUX_DIR}/Sarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET SarvoInfo)
  install(FILES ${SARVO_LINUX_DIR}/SarvoInfo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${SARVO_LINUX_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sarvo)

if(TARGET SarvoGUI)
  install(FILES ${SARVO_LINUX_DIR}/SarvoGUI.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SARVO_LINUX_DIR}/${SARVO_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The release it describes is the project's version.
  configure_file(${SARVO_LINUX_DIR}/${SARVO_APP_ID}.metainfo.xml.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${SARVO_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${SARVO_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${SARVO_ICON_DIR}/sarvogui-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${SARVO_APP_ID}.png)
  endforeach()
  install(FILES ${SARVO_ICON_DIR}/sarvogui.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${SARVO_APP_ID}.svg)
endif()
