# The player's decoder and scrub threads over the synthetic recordings and photos, with a harness
# in the UI's place (also in the ThreadSanitizer build: label threads).
orvex_add_test(editor_player_decoder SOURCES player_decoder_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_editor nlohmann_json::nlohmann_json LABELS threads GL TIMEOUT 600)
orvex_requires_recordings(editor_player_decoder)
orvex_add_test(editor_preview_decoder SOURCES preview_decoder_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_editor nlohmann_json::nlohmann_json LABELS threads GL TIMEOUT 300)
orvex_requires_recordings(editor_preview_decoder)
