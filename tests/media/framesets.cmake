# The decoded frame set: plane uploads from a worker's shared context, the fenced hand-over to
# the UI thread, the texture matrices and the conversion of frames that are not 8-bit 4:2:0.
orvex_add_test(media_frameset SOURCES frameset_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json GL)
orvex_requires_recordings(media_frameset)
