# The export job end to end on the surfaceless GL context.
orvex_add_test(export_job SOURCES export_job_test.cpp
               LIBS orvex_export orvex_testsupport_export PkgConfig::SWSCALE PkgConfig::AVUTIL GL TIMEOUT 900)
# The audio hand-over over a stepped tone with the program's key-frame manager.
orvex_add_test(export_audio SOURCES export_audio_test.cpp
               LIBS orvex_export orvex_testsupport_export PkgConfig::SWSCALE PkgConfig::AVUTIL PkgConfig::AVFORMAT GL
               TIMEOUT 900)
