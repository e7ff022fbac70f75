# The export dialogs: their rules without a window; the dialogs themselves in an X window over a
# stand-in player (records, preferences, clicks, screenshots).
orvex_add_test(export_setting_rules SOURCES export_setting_rules_test.cpp LIBS orvex_export)
orvex_add_test(export_xvfb_setting SOURCES xvfb_export_setting_test.cpp LIBS orvex_export PkgConfig::SDL2 XVFB)
