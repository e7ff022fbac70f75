# The camera pages on a real X window through the main window's real loop, against the fake
# camera on the loopback: connecting, the device page, the live preview, disconnecting, the
# camera's refusals and time-outs, hostile preview addresses, the credentials, the scan list and
# the dialogs. Each screen is shot and checked by pixel samples (screenshots/camera_*.png).
orvex_add_test(cameraui_pages_x11 SOURCES camera_pages_x11_test.cpp
               LIBS orvex_shell orvex_cameraui camera_testpeers nlohmann_json::nlohmann_json XVFB
               LABELS threads TIMEOUT 300)
