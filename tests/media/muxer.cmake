# The MP4 muxer against ffprobe, ffmpeg and the box reader.
orvex_add_test(media_muxer SOURCES muxer_test.cpp LIBS orvex_media)
