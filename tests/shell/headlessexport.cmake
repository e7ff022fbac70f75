# The Orvex program's window-less exports of a synthetic recording: exit codes, ffprobe, the
# frame-index marks and the synthetic scene. They need the program to open media in the player
# panel (shell/PlayerPanelScreen); until that is part of the program there is nothing to run.
if(EXISTS ${CMAKE_SOURCE_DIR}/shell/PlayerPanelScreen.cpp)
  orvex_add_test(shell_headless_export SOURCES headless_export_test.cpp ../media/RecordingFolder.cpp
                 LIBS synthcam_core orvex_testsupport nlohmann_json::nlohmann_json GL DEPENDS Orvex TIMEOUT 900)
  orvex_requires_recordings(shell_headless_export)
endif()
