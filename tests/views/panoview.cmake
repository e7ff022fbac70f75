# The pano view on the real key-frame manager: view key frames, colour pass, pointer slots and
# the trajectory line.
orvex_add_test(views_gl_panoview SOURCES gl_panoview_test.cpp LIBS orvex_views GL)
# Known truth: the synthetic camera's scenes through renderFrame against a CPU reprojection.
orvex_add_test(views_gl_panoview_truth SOURCES gl_panoview_truth_test.cpp LIBS orvex_views synthcam_core GL)
# The HUD view over the key frames.
orvex_add_test(views_gl_hudview SOURCES gl_hudview_test.cpp LIBS orvex_views GL)
# Screenshots of the HUD styles over a panorama in an X window.
orvex_add_test(views_xvfb_hud_screens SOURCES xvfb_hud_screens_test.cpp LIBS orvex_views synthcam_core
               PkgConfig::SDL2 XVFB)
