orvex_add_test(ui_widget SOURCES widget_test.cpp LIBS orvex_ui LABELS threads)
orvex_add_test(ui_dispatch SOURCES dispatch_test.cpp LIBS orvex_ui)
orvex_add_test(ui_scroll_value SOURCES scroll_value_test.cpp LIBS orvex_ui orvex_timeline)
orvex_add_test(ui_scroll_value_x11 SOURCES scroll_value_x11_test.cpp LIBS orvex_ui XVFB ENV "SDL_VIDEODRIVER=x11")
