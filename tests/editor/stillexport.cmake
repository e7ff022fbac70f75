# The photo export after the capture, with exiftool as the judge.
orvex_add_test(editor_still_export SOURCES still_export_test.cpp LIBS orvex_editor)
