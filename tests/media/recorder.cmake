# The video recorder with pictures in memory, judged by ffprobe and ffmpeg.
orvex_add_test(media_recorder SOURCES recorder_test.cpp LIBS orvex_media)
