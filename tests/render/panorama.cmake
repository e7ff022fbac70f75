orvex_add_test(render_gl_panorama SOURCES gl_panorama_test.cpp LIBS orvex_render orvex_assets PkgConfig::SWSCALE PkgConfig::AVUTIL GL)
orvex_add_test(render_gl_yuv SOURCES gl_yuv_test.cpp LIBS orvex_render orvex_assets PkgConfig::SWSCALE PkgConfig::AVUTIL GL)
