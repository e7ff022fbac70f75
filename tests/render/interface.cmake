orvex_add_test(render_gl_interface SOURCES gl_interface_test.cpp LIBS orvex_render PkgConfig::SWSCALE PkgConfig::AVUTIL GL)
