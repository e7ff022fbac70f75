orvex_add_test(render_gl_pano_renderer SOURCES gl_pano_renderer_test.cpp
               LIBS orvex_render orvex_media PkgConfig::SWSCALE PkgConfig::AVUTIL GL DEPENDS orvex_synthcam TIMEOUT 600)
