# The editing states' rules that need no window: texts, names, limits and the leave table.
orvex_add_test(states_rules SOURCES state_rules_test.cpp LIBS orvex_states)
# The Orvex binary driven through its editing states on Xvfb with synthetic pointer and key
# events over a synthetic recording made by the camera program; exports read back with ffprobe
# and ffmpeg. Window grabs and the stand-in save dialog make it slow beside other GL tests: it
# runs alone.
orvex_add_test(states_session_x11 SOURCES state_session_xvfb_test.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex orvex_synthcam TIMEOUT 600)
set_tests_properties(states_session_x11 PROPERTIES RUN_SERIAL TRUE)
# The editing base without a player, in the surfaceless GL context.
orvex_add_test(states_gl_edit_base SOURCES edit_base_gl_test.cpp LIBS orvex_states GL)
orvex_add_test(states_split_x11 SOURCES state_split_xvfb_test.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex orvex_synthcam TIMEOUT 300)
set_tests_properties(states_split_x11 PROPERTIES RUN_SERIAL TRUE)
# The photo viewer's transfers from an https server on the loopback signed by a test CA.
orvex_add_test(states_jpg_download SOURCES jpg_download_test.cpp LIBS orvex_states camera_testpeers TIMEOUT 120)
# The calibration state's chessboard measurement on synthetic crops.
orvex_add_test(states_calibration_board SOURCES calibration_board_test.cpp LIBS orvex_states ${OpenCV_LIBS})
# The gyro-editing state's recording rules.
orvex_add_test(states_gyro_recording SOURCES gyro_recording_test.cpp LIBS orvex_states)
# The photo state with a local photo group through the binary on Xvfb.
orvex_add_test(states_jpg_x11 SOURCES state_jpg_xvfb_test.cpp LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex orvex_synthcam TIMEOUT 300)
set_tests_properties(states_jpg_x11 PROPERTIES RUN_SERIAL TRUE)
# The calibration state's correction loop against a fake sensor.
orvex_add_test(states_calibration_correction SOURCES calibration_correction_test.cpp LIBS orvex_states)
# The HUD state without a player, in the surfaceless GL context.
orvex_add_test(states_gl_hud SOURCES hud_gl_test.cpp LIBS orvex_states GL)
# The AI-tracking state and its marks without a player, in the surfaceless GL context.
orvex_add_test(states_gl_ai_track SOURCES ai_track_gl_test.cpp LIBS orvex_states GL)
# The binary on Xvfb without its tracking library: it plays, and tracking is off.
orvex_add_test(states_aitrack_unavailable_x11 SOURCES ai_track_unavailable_xvfb_test.cpp ../media/RecordingFolder.cpp
               LIBS X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB DEPENDS Orvex TIMEOUT 300)
orvex_requires_recordings(states_aitrack_unavailable_x11)
# ... and with it over a generator walker: select, play to the end, the key-frame file.
orvex_add_test(states_aitrack_walker_x11 SOURCES ai_track_walker_xvfb_test.cpp
               LIBS synthcam_core peoplegen_core X11 PkgConfig::SDL2 ${OpenCV_LIBS} XVFB
               DEPENDS Orvex QMZ.Windows TIMEOUT 400)
# The one-cut state without a player, in the surfaceless GL context, over template folders the
# test writes beside itself.
orvex_add_test(states_gl_onecut SOURCES onecut_gl_test.cpp LIBS orvex_states GL ${OpenCV_LIBS})
# Exports made from the one-cut, HUD and AI-tracking states through the player panel in process,
# over a synthetic recording with a steady tone and a GPS lap, the template tool's folder, and a
# generator walker tracked by the shipped tracking library.
orvex_add_test(states_gl_export SOURCES state_export_gl_test.cpp
               LIBS orvex_states orvex_player orvex_panels orvex_testsupport_stitch synthcam_core peoplegen_core
                    nlohmann_json::nlohmann_json PkgConfig::SDL2 GL ${OpenCV_LIBS}
               DEPENDS orvex_synthcam orvex_onecut_templates QMZ.Windows LABELS threads TIMEOUT 900)
# Both write the "Template" folder beside the programs of this folder: never at the same time.
foreach(test states_gl_onecut states_gl_export)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK states_template_folder)
  endif()
endforeach()
