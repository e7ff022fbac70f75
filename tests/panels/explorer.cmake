# The explorer: its listing, grid, history, texts and card scan as tables; the panel itself in a
# window over a fixture folder made from the synthetic recordings and pictures.
orvex_add_test(panels_explorer_listing SOURCES explorer_listing_test.cpp LIBS orvex_panels)
orvex_add_test(panels_explorer_x11 SOURCES explorer_window_test.cpp ${CMAKE_SOURCE_DIR}/tests/media/RecordingFolder.cpp
               LIBS orvex_panels synthcam_core nlohmann_json::nlohmann_json XVFB ENV "SDL_VIDEODRIVER=x11" LABELS threads
               TIMEOUT 300)
orvex_requires_recordings(panels_explorer_x11)
# The editor's menus and panels in a window over the four media kinds, with a real export view.
orvex_add_test(panels_editor_x11 SOURCES editor_panels_window_test.cpp ../media/RecordingFolder.cpp
               LIBS orvex_shell synthcam_core nlohmann_json::nlohmann_json XVFB ENV "SDL_VIDEODRIVER=x11" TIMEOUT 300)
orvex_requires_recordings(panels_editor_x11)
# The tile of a two-lens recording whose camera is not the built-in one, against the true scene.
orvex_add_test(panels_gl_explorer_thumb SOURCES gl_explorer_thumb_test.cpp
               LIBS orvex_panels synthcam_core GL DEPENDS orvex_synthcam TIMEOUT 300)
