orvex_add_test(stitch_cipher SOURCES cipher_test.cpp LIBS orvex_stitch)
orvex_add_test(stitch_lensparams SOURCES lensparams_test.cpp LIBS orvex_stitch)
