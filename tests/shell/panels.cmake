# The main window's page switches, opens, dialogs, toasts and overlays through the real loop on
# SDL's offscreen driver, with harness screens that record their lives.
orvex_add_test(shell_panel_harness SOURCES panel_harness_test.cpp LIBS orvex_shell camera_testpeers GL LABELS threads)
orvex_add_test(shell_overlays_x11 SOURCES services_xvfb_test.cpp LIBS orvex_shell XVFB)
