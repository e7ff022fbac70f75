orvex_add_test(assets_registry SOURCES registry_test.cpp
               LIBS orvex_assets opencv_core opencv_imgcodecs)
