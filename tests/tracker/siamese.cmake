# The Siamese tracker on the contract backbone and heads.
orvex_add_test(tracker_siamese SOURCES siamese_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog orvex_tracker_testmodels ENV ${TRACKER_TEST_ENV})
