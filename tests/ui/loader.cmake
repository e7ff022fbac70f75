orvex_add_test(ui_layout_loader SOURCES layout_loader_test.cpp LIBS orvex_ui)
orvex_add_test(ui_containers_buttons SOURCES containers_buttons_test.cpp LIBS orvex_ui)
orvex_add_test(ui_layers_gl SOURCES layers_gl_test.cpp LIBS orvex_ui GL)
orvex_add_test(ui_overlays SOURCES overlays_test.cpp LIBS orvex_ui)
orvex_add_test(ui_dialogs_gl SOURCES dialogs_gl_test.cpp LIBS orvex_ui GL LABELS threads)
orvex_add_test(ui_dialogs_x11 SOURCES dialogs_x11_test.cpp LIBS orvex_ui XVFB ENV "SDL_VIDEODRIVER=x11"
               LABELS threads)
