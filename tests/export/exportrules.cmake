# The export start's path and disk rules and the export statistics, without a window.
orvex_add_test(export_rules SOURCES export_rules_test.cpp LIBS orvex_export)
