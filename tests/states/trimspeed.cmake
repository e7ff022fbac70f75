# The cut-video, change-speed, aspect, camera-control and layout-tool states: their arithmetic as
# tables; every state built, drawn and shot on a real X window through the main window's loop.
orvex_add_test(states_trim_speed_rules SOURCES trim_speed_rules_test.cpp LIBS orvex_states)
orvex_add_test(states_trim_speed_x11 SOURCES trim_speed_x11_test.cpp LIBS orvex_states orvex_shell XVFB TIMEOUT 240)
