# The camera pages on a real X window through the main window's real loop, against the fake
# camera on the loopback: connecting, the device page, the live preview, disconnecting, the
# camera's refusals and time-outs, hostile preview addresses, the credentials, the scan list and
# the dialogs. Each screen is shot and checked by pixel samples (screenshots/camera_*.png).
orvex_add_test(cameraui_pages_x11 SOURCES camera_pages_x11_test.cpp
               LIBS orvex_shell orvex_cameraui camera_testpeers nlohmann_json::nlohmann_json XVFB
               LABELS threads TIMEOUT 300)
# The Orvex program itself in the app-host form, clicked through xdotool against the fake camera.
orvex_add_test(cameraui_program_x11 SOURCES camera_program_xvfb_test.cpp
               LIBS orvex_base camera_testpeers X11 PkgConfig::SDL2 ${OpenCV_LIBS} nlohmann_json::nlohmann_json XVFB
               LABELS threads DEPENDS Orvex TIMEOUT 240)
