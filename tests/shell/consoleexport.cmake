orvex_add_test(shell_console_export SOURCES console_export_test.cpp ../media/RecordingFolder.cpp GL DEPENDS Orvex)
orvex_requires_recordings(shell_console_export)
