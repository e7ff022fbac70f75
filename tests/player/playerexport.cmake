# The player's window-less export of a synthetic recording in process, judged by ffprobe, the
# frame-index marks and the synthetic scene; its failures leave no file. The watermark is placed
# through the settings' choice (panels/).
orvex_add_test(player_gl_export SOURCES gl_player_export_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_player orvex_panels orvex_testsupport_stitch synthcam_core nlohmann_json::nlohmann_json
                    PkgConfig::SDL2 GL LABELS threads TIMEOUT 900)
orvex_requires_recordings(player_gl_export)
