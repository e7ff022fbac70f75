# The photo export after the capture, with exiftool as the judge.
orvex_add_test(export_still SOURCES still_export_test.cpp LIBS orvex_export)
