# The context, its worker and the pending-request rules, through the seam with scripted engines
# and contract models.
orvex_add_test(tracker_context SOURCES context_test.cpp
               LIBS orvex_tracker orvex_tracker_testlog orvex_tracker_testmodels ENV ${TRACKER_TEST_ENV}
               LABELS threads)
