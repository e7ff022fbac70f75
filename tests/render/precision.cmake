orvex_add_test(render_gl_precision SOURCES gl_precision_test.cpp LIBS orvex_render GL)
