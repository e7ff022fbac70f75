# The exporting panel in an X window over a recorded player, with screenshots; the export job's
# thread reports into it, so it also runs under ThreadSanitizer.
orvex_add_test(export_exporting_panel SOURCES exporting_panel_test.cpp
               LIBS orvex_export orvex_testsupport_export PkgConfig::SDL2 XVFB LABELS threads TIMEOUT 600)
