# A colour chart exported through the player with a filter preset and each colour adjustment,
# judged against a CPU evaluation of the table mix and of the colour pass on the chart's colours
# as read; a rolling synthetic recording exported with stabilisation on and off, judged by the
# tilt of its horizon.
orvex_add_test(states_gl_look_export SOURCES look_export_gl_test.cpp LIBS orvex_states nlohmann_json::nlohmann_json ${OpenCV_LIBS} PkgConfig::SDL2 GL
               DEPENDS orvex_synthcam
               LABELS threads TIMEOUT 600)
