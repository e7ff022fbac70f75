# The frame extractor: decoder choice, drain, the seek window by the frame-index mark, and the
# demux side's audio filter and parameter-set rewrite.
orvex_add_test(media_frameextractor SOURCES frame_extractor_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json GL TIMEOUT 300)
orvex_requires_recordings(media_frameextractor)
