# The export dialogs: their rules without a window; the dialogs themselves in an X window over a
# stand-in player (records, preferences, clicks, screenshots).
orvex_add_test(editor_export_setting_rules SOURCES export_setting_rules_test.cpp LIBS orvex_editor)
