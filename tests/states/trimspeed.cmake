# The cut-video, change-speed, aspect, camera-control and layout-tool states: their arithmetic as
# tables; every state built, drawn and shot on a real X window through the main window's loop.
orvex_add_test(states_trim_speed_rules SOURCES trim_speed_rules_test.cpp LIBS orvex_states)
orvex_add_test(states_trim_speed_x11 SOURCES trim_speed_x11_test.cpp LIBS orvex_states orvex_shell XVFB TIMEOUT 240)
# A session over the Orvex binary: trim and speed ranges recorded by clicks, saved by the desktop
# back button, shown again and exported through the dialog. Every step waits on the program's
# log or the frame it shows; it reads the window while the player plays, so it runs alone.
orvex_add_test(states_trim_speed_session_x11 SOURCES trim_speed_session_x11_test.cpp ../media/RecordingFolder.cpp
               LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB DEPENDS Orvex TIMEOUT 600)
orvex_requires_recordings(states_trim_speed_session_x11)
set_tests_properties(states_trim_speed_session_x11 PROPERTIES RUN_SERIAL TRUE)
