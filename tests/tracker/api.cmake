# The C interface through the shared library, linked as the program links it: a build with no
# detector embedded and the build on the contract model with chosen rows.
orvex_add_test(tracker_api SOURCES api_test.cpp LIBS QMZ.Windows.nodetector orvex_tracker_testlog
               ENV ${TRACKER_TEST_ENV})
orvex_add_test(tracker_api_contract SOURCES api_contract_test.cpp LIBS QMZ.Windows.contract orvex_tracker_testlog
               ENV ${TRACKER_TEST_ENV})
