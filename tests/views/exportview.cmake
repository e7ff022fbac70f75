# The export view: the frame-set hand-over with a worker's shared context (barcodes read back
# from the stitched frame), the stitch against the synthetic camera's known scene, and its
# tables (splits, markers, logo, aspect, parameter chain, keys).
orvex_add_test(views_gl_exportview_handover SOURCES gl_exportview_handover_test.cpp
               LIBS orvex_views synthcam_core PkgConfig::SWSCALE PkgConfig::AVUTIL GL LABELS threads TIMEOUT 900)
orvex_add_test(views_gl_exportview_truth SOURCES gl_exportview_truth_test.cpp
               LIBS orvex_views synthcam_core orvex_testsupport_stitch PkgConfig::SWSCALE PkgConfig::AVUTIL GL
               DEPENDS orvex_synthcam TIMEOUT 900)
orvex_add_test(views_gl_exportview_tables SOURCES gl_exportview_tables_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_player synthcam_core nlohmann_json::nlohmann_json PkgConfig::SWSCALE PkgConfig::AVUTIL GL)
orvex_requires_recordings(views_gl_exportview_tables)
# Screenshots of split screens 4 and 7 in an X window.
orvex_add_test(views_xvfb_exportview_screens SOURCES xvfb_exportview_screens_test.cpp
               LIBS orvex_views synthcam_core PkgConfig::SDL2 PkgConfig::SWSCALE PkgConfig::AVUTIL XVFB)
# Stabilisation over a turning synthetic recording of the grid scene.
orvex_add_test(views_gl_exportview_stabilization SOURCES gl_exportview_stabilization_test.cpp
               LIBS orvex_views synthcam_core nlohmann_json::nlohmann_json PkgConfig::SWSCALE PkgConfig::AVUTIL GL
               DEPENDS orvex_synthcam TIMEOUT 900)
