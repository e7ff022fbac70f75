# Sound playback through SDL's disk driver (the test selects it), which writes what the device
# plays into a file.
orvex_add_test(media_audioutil SOURCES audio_util_test.cpp RecordingFolder.cpp LIBS orvex_media orvex_timeline
               nlohmann_json::nlohmann_json LABELS threads)
orvex_requires_recordings(media_audioutil)
