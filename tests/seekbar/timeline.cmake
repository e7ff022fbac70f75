# The seek bar, the timeline strip and the key-frame labels on the key-frame manager, no window.
orvex_add_test(seekbar_timeline_widgets SOURCES timeline_widgets_test.cpp LIBS orvex_seekbar)
# Synthetic SDL events through the gesture layer and screenshots of the timeline in an X window.
orvex_add_test(seekbar_xvfb_timeline SOURCES xvfb_timeline_test.cpp LIBS orvex_seekbar PkgConfig::SDL2 XVFB
               ENV "SDL_VIDEODRIVER=x11")
# The thumbnail bar's slots, late pictures and worker sources; its worker over a clip of one colour
# per second; panoramas and two-lens pictures of the synthetic grid scene against the CPU
# reference stitch and reprojection.
orvex_add_test(seekbar_gl_thumbnail_bar SOURCES thumbnail_bar_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_seekbar synthcam_core orvex_testsupport_stitch nlohmann_json::nlohmann_json GL
               DEPENDS orvex_synthcam LABELS threads)
orvex_requires_recordings(seekbar_gl_thumbnail_bar)
# The one-cut range editor: tiles, the stored stretch, drag limits and long recordings.
orvex_add_test(seekbar_one_cut SOURCES one_cut_bar_test.cpp LIBS orvex_seekbar)
