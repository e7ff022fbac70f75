# The export job end to end on the surfaceless GL context.
orvex_add_test(editor_export_job SOURCES export_job_test.cpp
               LIBS orvex_editor orvex_testsupport_export PkgConfig::SWSCALE PkgConfig::AVUTIL GL TIMEOUT 900)
