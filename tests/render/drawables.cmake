orvex_add_test(render_gl_drawables SOURCES gl_drawables_test.cpp LIBS orvex_render GL)
