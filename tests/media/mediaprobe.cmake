# The media probe and the capture-time text, against ffprobe and fixtures of known content.
orvex_add_test(media_probe SOURCES media_probe_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json TIMEOUT 300)
orvex_requires_recordings(media_probe)
