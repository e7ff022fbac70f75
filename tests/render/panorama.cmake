orvex_add_test(render_gl_panorama SOURCES gl_panorama_test.cpp LIBS orvex_render GL)
