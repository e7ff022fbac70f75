# The audio hub's lists and codec parameters.
orvex_add_test(media_audiopacket SOURCES audiopacket_test.cpp LIBS orvex_media)
