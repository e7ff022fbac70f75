# The Kalman filter and the linear assignment: pure arithmetic, by tables and references.
orvex_add_test(tracker_kalman SOURCES kalman_test.cpp LIBS orvex_tracker)
orvex_add_test(tracker_assignment SOURCES assignment_test.cpp LIBS orvex_tracker orvex_tracker_testlog)
