orvex_add_test(ui_layout_loader SOURCES layout_loader_test.cpp LIBS orvex_ui)
