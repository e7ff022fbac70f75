orvex_add_test(render_gl_stitch SOURCES gl_stitch_test.cpp LIBS orvex_render orvex_testsupport_stitch GL
               DEPENDS orvex_synthcam)
