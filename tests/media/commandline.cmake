orvex_add_test(media_commandline SOURCES commandline_test.cpp LIBS orvex_media LABELS threads)
