orvex_add_test(ui_text_label SOURCES text_label_test.cpp LIBS orvex_ui GL)
orvex_add_test(ui_color_rules SOURCES color_rules_test.cpp LIBS orvex_ui)
