# Tracking steps: smoothing, the regular tracker's overlap and states, and whole steps through the
# context on the contract networks and a synthetic walker scene.
orvex_add_test(tracker_tracking SOURCES tracking_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog orvex_tracker_testmodels ENV ${TRACKER_TEST_ENV})
