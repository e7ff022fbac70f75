orvex_add_test(render_gl_sdl_shared SOURCES gl_sdl_shared_test.cpp LIBS orvex_render PkgConfig::SDL2 GL
               ENV "SDL_VIDEODRIVER=offscreen" LABELS threads)
