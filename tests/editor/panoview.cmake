# The pano view on the real key-frame manager: view key frames, colour pass, pointer slots and
# the trajectory line.
orvex_add_test(editor_gl_panoview SOURCES gl_panoview_test.cpp LIBS orvex_editor GL)
# Known truth: the synthetic camera's scenes through renderFrame against a CPU reprojection.
orvex_add_test(editor_gl_panoview_truth SOURCES gl_panoview_truth_test.cpp LIBS orvex_editor synthcam_core GL)
# The HUD view over the key frames.
orvex_add_test(editor_gl_hudview SOURCES gl_hudview_test.cpp LIBS orvex_editor GL)
