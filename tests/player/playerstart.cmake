# The player's opening decisions, without a window.
orvex_add_test(player_start SOURCES player_start_test.cpp LIBS orvex_player)
orvex_add_test(player_export_start SOURCES player_export_start_test.cpp LIBS orvex_player)
orvex_add_test(player_decoder_start SOURCES player_decoder_start_test.cpp LIBS orvex_player LABELS threads)
