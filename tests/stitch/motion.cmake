# Motion sensors: rotation maths and orientation filter, the sensor helper with its motion log,
# calibration, stabilisation rotations, GPS track and markers. Fixtures come from
# tools/motionlog/write_motion_log.py at test time.
orvex_add_test(stitch_motion_math SOURCES motion_math_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_motion_log SOURCES motion_log_test.cpp LIBS orvex_stitch nlohmann_json::nlohmann_json
               LABELS threads)
orvex_add_test(stitch_motion_stab SOURCES motion_stab_test.cpp LIBS orvex_stitch nlohmann_json::nlohmann_json
               LABELS threads)
orvex_add_test(stitch_motion_helper SOURCES motion_helper_test.cpp LIBS orvex_stitch nlohmann_json::nlohmann_json
               LABELS threads)
orvex_add_test(stitch_motion_gps SOURCES motion_gps_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_motion_gl SOURCES motion_gl_test.cpp LIBS orvex_stitch GL LABELS threads)
