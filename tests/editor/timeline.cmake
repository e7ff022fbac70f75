# The seek bar, the timeline strip and the key-frame labels on the key-frame manager, no window.
orvex_add_test(editor_timeline_widgets SOURCES timeline_widgets_test.cpp LIBS orvex_editor)
