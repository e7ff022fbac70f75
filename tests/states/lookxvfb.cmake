# The filter and colour-correction states reached from the binary's editor menu on Xvfb.
orvex_add_test(states_look_x11 SOURCES state_look_xvfb_test.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex orvex_synthcam TIMEOUT 300)
set_tests_properties(states_look_x11 PROPERTIES RUN_SERIAL TRUE)
