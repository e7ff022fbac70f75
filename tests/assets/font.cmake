orvex_add_test(assets_font SOURCES font_test.cpp LIBS orvex_assets PkgConfig::SDL2 PkgConfig::SDL2_TTF)
