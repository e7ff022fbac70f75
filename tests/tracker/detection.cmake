# Panorama person detection: the list operations as tables, the two passes with scripted engines.
orvex_add_test(tracker_detection SOURCES detection_test.cpp LIBS orvex_tracker orvex_tracker_testlog ENV ${TRACKER_TEST_ENV})
