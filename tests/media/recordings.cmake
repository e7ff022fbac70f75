# The synthetic recording folders themselves, judged by ffprobe, exiftool and the ffmpeg decoder.
orvex_add_test(media_recordings SOURCES recordings_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json)
orvex_requires_recordings(media_recordings)
