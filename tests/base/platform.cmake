orvex_add_test(base_log SOURCES log_test.cpp LIBS orvex_base)
orvex_add_test(base_platform_utils SOURCES platform_utils_test.cpp LIBS orvex_base TIMEOUT 120 LABELS threads)
orvex_add_test(base_properties SOURCES properties_test.cpp LIBS orvex_base)
