orvex_add_test(base_preferences SOURCES preferences_test.cpp LIBS orvex_base LABELS threads)
