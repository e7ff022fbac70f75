# The gyro-editing state through the binary on Xvfb: recordings of a fed turn read back with
# ffprobe and ffmpeg. Encoding 2560 x 1440 in software makes it slow: it runs alone.
orvex_add_test(states_gyro_x11 SOURCES state_gyro_xvfb_test.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex orvex_synthcam TIMEOUT 2400)
set_tests_properties(states_gyro_x11 PROPERTIES RUN_SERIAL TRUE)
