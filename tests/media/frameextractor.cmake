# The frame extractor: decoder choice, drain, the end after a read error, and the demux side's
# audio filter and parameter-set rewrite (also in the sanitizer build); the seek window by the
# frame-index mark needs GL.
orvex_add_test(media_frameextractor SOURCES frame_extractor_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json TIMEOUT 300)
orvex_requires_recordings(media_frameextractor)
orvex_add_test(media_frameextractor_gl SOURCES frame_extractor_gl_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json GL TIMEOUT 300)
orvex_requires_recordings(media_frameextractor_gl)
