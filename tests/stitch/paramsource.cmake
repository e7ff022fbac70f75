orvex_add_test(stitch_paramsource SOURCES paramsource_test.cpp LIBS orvex_stitch LABELS threads)
