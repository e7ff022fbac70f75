orvex_add_test(render_gl_foundation SOURCES gl_foundation_test.cpp LIBS orvex_render GL LABELS threads)
