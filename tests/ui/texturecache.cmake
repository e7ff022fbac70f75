orvex_add_test(ui_texture_cache SOURCES texture_cache_test.cpp LIBS orvex_ui GL)
