# The player's decoder and scrub threads over the synthetic recordings and photos, with a harness
# in the UI's place (also in the ThreadSanitizer build: label threads).
orvex_add_test(player_decoder SOURCES player_decoder_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_player nlohmann_json::nlohmann_json LABELS threads GL TIMEOUT 600)
orvex_requires_recordings(player_decoder)
orvex_add_test(player_preview_decoder SOURCES preview_decoder_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_player nlohmann_json::nlohmann_json LABELS threads GL TIMEOUT 300)
orvex_requires_recordings(player_preview_decoder)
# The frame sets' hand-over around a seek, the threads' steps made in turn (no thread, no GL).
orvex_add_test(player_seek_handover SOURCES player_seek_handover_test.cpp LIBS orvex_player)
