# The player's timeline in an X window over a synthetic recording made by the camera program.
orvex_add_test(player_xvfb_timeline SOURCES xvfb_player_timeline_test.cpp
               LIBS orvex_player PkgConfig::SDL2 XVFB DEPENDS orvex_synthcam ENV "SDL_VIDEODRIVER=x11" TIMEOUT 300)
