# The player's opening decisions, without a window.
orvex_add_test(editor_player_start SOURCES player_start_test.cpp LIBS orvex_editor)
orvex_add_test(editor_player_export_start SOURCES player_export_start_test.cpp LIBS orvex_editor)
orvex_add_test(editor_player_decoder_start SOURCES player_decoder_start_test.cpp LIBS orvex_editor LABELS threads)
