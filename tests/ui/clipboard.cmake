# The clipboard once with SDL's own store (no display) and once as an X11 selection.
orvex_add_test(ui_clipboard SOURCES clipboard_test.cpp LIBS orvex_ui ENV "SDL_VIDEODRIVER=dummy")
orvex_add_test(ui_clipboard_x11 SOURCES clipboard_test.cpp LIBS orvex_ui XVFB ENV "SDL_VIDEODRIVER=x11")
