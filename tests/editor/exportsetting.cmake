# The export dialogs: their rules without a window; the dialogs themselves in an X window over a
# stand-in player (records, preferences, clicks, screenshots).
orvex_add_test(editor_export_setting_rules SOURCES export_setting_rules_test.cpp LIBS orvex_editor)
orvex_add_test(editor_xvfb_export_setting SOURCES xvfb_export_setting_test.cpp LIBS orvex_editor PkgConfig::SDL2 XVFB)
