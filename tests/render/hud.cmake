orvex_add_test(render_gl_hud SOURCES gl_hud_test.cpp LIBS orvex_render GL)
