# The lens set: both lenses of every set in step (read back after the fence), seeks, the end of
# the shorter lens, a descriptor set, and the stepping rules on fake extractors.
orvex_add_test(media_lensset SOURCES lens_set_test.cpp RecordingFolder.cpp LIBS orvex_media
               nlohmann_json::nlohmann_json GL TIMEOUT 300)
orvex_requires_recordings(media_lensset)
orvex_add_test(media_lensset_rules SOURCES lens_set_rules_test.cpp LIBS orvex_media)
