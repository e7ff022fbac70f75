# The person-detector engine on OpenCV's DNN module, against the contract models.
orvex_add_test(tracker_engine SOURCES engine_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog orvex_tracker_testmodels ENV ${TRACKER_TEST_ENV})
