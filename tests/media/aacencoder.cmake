# The AAC encoder against FFmpeg's AAC decoder.
orvex_add_test(media_aacencoder SOURCES aacencoder_test.cpp LIBS orvex_media)
