# The player panel over the synthetic recordings: open, failed open, and what its clock shows.
orvex_add_test(player_gl_panel SOURCES gl_player_panel_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_player nlohmann_json::nlohmann_json GL LABELS threads TIMEOUT 600)
orvex_requires_recordings(player_gl_panel)
