orvex_add_test(ui_gesture SOURCES gesture_test.cpp LIBS orvex_ui)
