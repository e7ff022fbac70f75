# The program itself exports the stitching C interface; a symbol check needs no sanitizer build.
orvex_add_test(stitch_exports SOURCES exports_test.cpp NO_SANITIZE DEPENDS Orvex)
