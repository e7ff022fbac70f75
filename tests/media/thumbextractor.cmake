# The thumbnail extractor against ffmpeg's own extracts and the frame-index mark, its request
# handling and shape rules, and the timeline's thumbnail thread.
orvex_add_test(media_thumbextractor SOURCES thumb_frame_extractor_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json TIMEOUT 300 LABELS threads)
orvex_requires_recordings(media_thumbextractor)
