# The Orvex program's window-less exports of a synthetic recording: exit codes, ffprobe, the
# frame-index marks and the synthetic scene.
orvex_add_test(shell_headless_export SOURCES headless_export_test.cpp ../media/RecordingFolder.cpp
               LIBS synthcam_core orvex_testsupport nlohmann_json::nlohmann_json GL DEPENDS Orvex TIMEOUT 900)
orvex_requires_recordings(shell_headless_export)
# The window-less export of ordinary footage (ffmpeg's limited-range lens files without camera
# metadata), against the scene and FFmpeg's v360.
orvex_add_test(shell_ordinary_footage SOURCES ordinary_footage_test.cpp
               LIBS synthcam_core orvex_testsupport GL DEPENDS Orvex orvex_synthcam TIMEOUT 600)
