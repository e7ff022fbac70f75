orvex_add_test(base_device_info SOURCES device_info_test.cpp LIBS orvex_base)
