# The about page, the installer download, the "me" pages, privacy and welcome, and the watermark
# choice: their rules as tables; the installer update against a local https update service; the
# app-host form's first start and language choice; every screen on a real X window.
orvex_add_test(panels_rules SOURCES panel_rules_test.cpp LIBS orvex_panels)
orvex_add_test(panels_update_install SOURCES update_install_test.cpp
               LIBS orvex_shell orvex_testsupport_tls nlohmann_json::nlohmann_json GL LABELS threads TIMEOUT 240)
orvex_add_test(panels_apphost_pages SOURCES apphost_pages_test.cpp LIBS orvex_shell GL TIMEOUT 240)
orvex_add_test(panels_screens_x11 SOURCES panel_screens_x11_test.cpp LIBS orvex_shell XVFB TIMEOUT 240)
