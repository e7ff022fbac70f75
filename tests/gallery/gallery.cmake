# The gallery's rules as tables (entry reading, day titles, the grid, request texts, names from
# the camera); then the page itself in a window against the fake camera and a "medias" tree.
orvex_add_test(gallery_rules SOURCES gallery_rules_test.cpp LIBS orvex_gallery)
orvex_add_test(gallery_x11 SOURCES gallery_window_test.cpp LIBS orvex_gallery camera_testpeers XVFB
               ENV "SDL_VIDEODRIVER=x11" LABELS threads TIMEOUT 300)
