# The editor-state factory and the mode switch, on a widget tree without a window.
orvex_add_test(editor_state SOURCES editor_state_test.cpp LIBS orvex_editor)
