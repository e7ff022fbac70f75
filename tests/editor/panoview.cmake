# The pano view on the real key-frame manager: view key frames, colour pass, pointer slots and
# the trajectory line.
orvex_add_test(editor_gl_panoview SOURCES gl_panoview_test.cpp LIBS orvex_editor GL)
