# The trained person detector: its manifest checked through the library's loading code, and the
# shipped library finding the generator's people.
orvex_add_test(tracker_detector_model SOURCES detector_model_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog peoplegen_core nlohmann_json::nlohmann_json PkgConfig::SSL
               ENV ${TRACKER_TEST_ENV})
target_compile_definitions(tracker_detector_model PRIVATE TRACKMODELS_DIR="${TRACKMODELS}")
orvex_add_test(tracker_detector_shipped SOURCES detector_shipped_test.cpp
               LIBS QMZ.Windows orvex_tracker_testlog peoplegen_core ENV ${TRACKER_TEST_ENV} TIMEOUT 600)
# The shipped library following a generator walker with its trained Siamese networks.
orvex_add_test(tracker_trained_tracking SOURCES trained_tracking_test.cpp
               LIBS QMZ.Windows orvex_tracker_testlog peoplegen_core ENV ${TRACKER_TEST_ENV} TIMEOUT 600)
orvex_add_test(tracker_siamese_model SOURCES siamese_model_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog peoplegen_core nlohmann_json::nlohmann_json PkgConfig::SSL
               ENV ${TRACKER_TEST_ENV})
target_compile_definitions(tracker_siamese_model PRIVATE TRACKMODELS_DIR="${TRACKMODELS}")
# The generator of the people those tests see: exact boxes in both of its looks.
orvex_add_test(tracker_people_scene SOURCES people_scene_test.cpp LIBS peoplegen_core)
# How the detector is scored against those people and against people checked by eye.
orvex_add_test(tracker_detection_score SOURCES detection_score_test.cpp LIBS peoplegen_core)
