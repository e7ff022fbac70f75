# The play state: its guards by editor state, its announcement and the audio flags it keeps.
orvex_add_test(ui_play_state SOURCES play_state_test.cpp LIBS orvex_ui)
