# Opening media sources: paths, descriptors, loopback tcp:// and http:// peers, the capture
# device's stand-in, and the media-time offset of a lens file.
orvex_add_test(media_input SOURCES media_input_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json TIMEOUT 300)
orvex_requires_recordings(media_input)
