# SarvoGUI's QtTest programs, built for Windows into build-win64-gui/ and run
# under wine64 with the windows platform plugin on a virtual X display
# (label "wine"). They need Qt for mingw-w64: packaging/windows/qt-mingw-kit.sh finds
# it, packaging/windows/build-qt-mingw.sh builds it; without it wine.gui.setup fails
# and says so.
#
# wine.gui.setup builds the programs, makes a wine prefix of their own in
# this build folder and starts Xvfb and a wine server on it for all of them;
# wine.gui.teardown ends both.
option(SARVO_WINE_GUI_TESTS "Test SarvoGUI.exe under wine (with SARVO_WINE_TESTS)" ON)
if(NOT SARVO_WINE_GUI_TESTS)
  return()
endif()

set(WINE_GUI_PREFIX ${CMAKE_BINARY_DIR}/wine-gui-prefix)
set(WINE_GUI_STATE ${CMAKE_BINARY_DIR}/wine-gui-display)
set(WINE_GUI_BIN ${REPO_DIR}/build-win64-gui/bin)

add_test(NAME wine.gui.setup
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/setup-wine-gui.sh ${WINE_GUI_PREFIX} ${WINE_GUI_STATE})
set_tests_properties(wine.gui.setup PROPERTIES FIXTURES_SETUP sarvo_wine_gui TIMEOUT 1800)
add_test(NAME wine.gui.teardown
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/teardown-wine-gui.sh ${WINE_GUI_PREFIX} ${WINE_GUI_STATE})
set_tests_properties(wine.gui.teardown PROPERTIES FIXTURES_CLEANUP sarvo_wine_gui)

set(WINE_GUI_TEST_NAMES)
foreach(name tst_outputlines tst_runending tst_commandline tst_engineprogress tst_discscan tst_runestimate tst_mainwindow tst_runner tst_realengine tst_queue)
  add_test(NAME wine.gui.${name}
    COMMAND ${RAISED} ${CMAKE_CURRENT_SOURCE_DIR}/run-qtest.sh ${WINE_GUI_STATE} ${WINE_GUI_BIN}/${name}.exe)
  list(APPEND WINE_GUI_TEST_NAMES wine.gui.${name})
endforeach()
# The window's captions and list columns at 125 % and 150 %, as Windows scales for the screen.
foreach(scale 125 150)
  add_test(NAME wine.gui.tst_mainwindow.captions_${scale}
    COMMAND ${RAISED} ${CMAKE_CURRENT_SOURCE_DIR}/run-qtest.sh ${WINE_GUI_STATE} ${WINE_GUI_BIN}/tst_mainwindow.exe captionsFit columnsFit)
  list(APPEND WINE_GUI_TEST_NAMES wine.gui.tst_mainwindow.captions_${scale})
endforeach()
set_tests_properties(${WINE_GUI_TEST_NAMES} PROPERTIES
  FIXTURES_REQUIRED sarvo_wine_gui
  RESOURCE_LOCK sarvo_wine_display  # one window at a time: focus and activation
  TIMEOUT 600
  ENVIRONMENT "WINEPREFIX=${WINE_GUI_PREFIX};QT_QPA_PLATFORM=windows")
set_property(TEST wine.gui.tst_mainwindow.captions_125 APPEND PROPERTY ENVIRONMENT QT_SCALE_FACTOR=1.25)
set_property(TEST wine.gui.tst_mainwindow.captions_150 APPEND PROPERTY ENVIRONMENT QT_SCALE_FACTOR=1.5)
set_tests_properties(wine.gui.setup wine.gui.teardown ${WINE_GUI_TEST_NAMES} PROPERTIES LABELS wine)
set_property(TEST wine.gui.teardown PROPERTY ENVIRONMENT "WINEPREFIX=${WINE_GUI_PREFIX}")
