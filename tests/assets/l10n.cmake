orvex_add_test(assets_localization_tags SOURCES localization_tags_test.cpp LIBS orvex_assets)
orvex_add_test(assets_localization_glyphs SOURCES localization_glyphs_test.cpp
               LIBS orvex_base orvex_assets PkgConfig::SDL2 PkgConfig::SDL2_TTF)
