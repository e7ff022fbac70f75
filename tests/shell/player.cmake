orvex_add_test(shell_player_x11 SOURCES player_xvfb_test.cpp ../media/RecordingFolder.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex TIMEOUT 600)
orvex_requires_recordings(shell_player_x11)
# The frame marks are read from window grabs over the view's middle, where the play/pause symbol
# flashes at every play and pause: beside the whole suite's GL tests the window redraws so slowly
# that the checks time out. It runs alone.
set_tests_properties(shell_player_x11 PROPERTIES RUN_SERIAL TRUE)

orvex_add_test(shell_lookaround_x11 SOURCES lookaround_xvfb_test.cpp ../media/RecordingFolder.cpp
               LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB WINDOW_MANAGER DEPENDS Orvex TIMEOUT 600)
orvex_requires_recordings(shell_lookaround_x11)
# Reads the mark from window grabs as the player test does: it runs alone for the same reason.
set_tests_properties(shell_lookaround_x11 PROPERTIES RUN_SERIAL TRUE)
