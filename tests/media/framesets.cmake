# The decoded frame set: plane uploads from a worker's shared context, the fenced hand-over to
# the UI thread, the texture matrices and the conversion of frames that are not 8-bit 4:2:0.
orvex_add_test(media_frameset SOURCES frameset_test.cpp LIBS orvex_media GL)
