# Cross-build for 64-bit Windows with Qt for mingw-w64: the engine and SarvoGUI.exe.
# The Qt kit's folder (packaging/windows/qt-mingw-kit.sh prints it) comes from
# -DSARVO_QT_MINGW_KIT=... or the environment variable of that name. Package
# look-ups stay inside the find roots, so the kit joins them here; a -D of
# CMAKE_FIND_ROOT_PATH would not reach past this file.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-x86_64.cmake)

if(NOT SARVO_QT_MINGW_KIT AND DEFINED ENV{SARVO_QT_MINGW_KIT})
  set(SARVO_QT_MINGW_KIT "$ENV{SARVO_QT_MINGW_KIT}")
endif()
# Without either, the kit lookup finds it (and unpacks a packed kit once).
if(NOT SARVO_QT_MINGW_KIT)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/qt-mingw-kit.sh
                  OUTPUT_VARIABLE SARVO_QT_MINGW_KIT OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT SARVO_QT_MINGW_KIT OR NOT EXISTS "${SARVO_QT_MINGW_KIT}/lib/cmake/Qt6/Qt6Config.cmake")
  message(FATAL_ERROR "SARVO_QT_MINGW_KIT must name a Qt for mingw-w64 x86_64 "
                      "(packaging/windows/qt-mingw-kit.sh prints it); got '${SARVO_QT_MINGW_KIT}'")
endif()
# Checks the compilers run in their own projects, which see the kit only
# through the environment.
set(ENV{SARVO_QT_MINGW_KIT} "${SARVO_QT_MINGW_KIT}")

list(APPEND CMAKE_FIND_ROOT_PATH "${SARVO_QT_MINGW_KIT}")
list(APPEND CMAKE_PREFIX_PATH "${SARVO_QT_MINGW_KIT}")
# Qt's host tools (moc, rcc, uic) are Debian's, of the same version.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
set(SARVO_CROSS_GUI ON)
