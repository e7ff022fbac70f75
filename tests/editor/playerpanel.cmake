# The player panel over the synthetic recordings: open, failed open, and what its clock shows.
orvex_add_test(editor_gl_player_panel SOURCES gl_player_panel_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_editor nlohmann_json::nlohmann_json GL LABELS threads TIMEOUT 600)
orvex_requires_recordings(editor_gl_player_panel)
