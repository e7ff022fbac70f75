# The calibration state through the binary on Xvfb: 5760 x 2880 captures re-rendered and blended on
# every draw make it slow on a software renderer; it runs alone.
orvex_add_test(states_calibration_x11 SOURCES state_calibration_xvfb_test.cpp LIBS X11 PkgConfig::SDL2
               ${OpenCV_LIBS} XVFB DEPENDS Orvex orvex_synthcam TIMEOUT 600)
set_tests_properties(states_calibration_x11 PROPERTIES RUN_SERIAL TRUE)
# Its stabilisation key frame at 0 and its screenshot name.
orvex_add_test(states_calibration_keyframe SOURCES calibration_keyframe_test.cpp LIBS orvex_states)
