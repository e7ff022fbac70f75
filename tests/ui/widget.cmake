orvex_add_test(ui_widget SOURCES widget_test.cpp LIBS orvex_ui LABELS threads)
orvex_add_test(ui_dispatch SOURCES dispatch_test.cpp LIBS orvex_ui)
