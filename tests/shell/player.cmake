orvex_add_test(shell_player_x11 SOURCES player_xvfb_test.cpp ../media/RecordingFolder.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex TIMEOUT 600)
orvex_requires_recordings(shell_player_x11)
