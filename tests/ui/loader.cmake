orvex_add_test(ui_layout_loader SOURCES layout_loader_test.cpp LIBS orvex_ui)
orvex_add_test(ui_containers_buttons SOURCES containers_buttons_test.cpp LIBS orvex_ui)
orvex_add_test(ui_layers_gl SOURCES layers_gl_test.cpp LIBS orvex_ui GL)
orvex_add_test(ui_overlays SOURCES overlays_test.cpp LIBS orvex_ui)
