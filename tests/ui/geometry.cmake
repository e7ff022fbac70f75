orvex_add_test(ui_geometry SOURCES geometry_test.cpp LIBS orvex_ui)
