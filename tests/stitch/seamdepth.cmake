# Seam depth by optical flow: the GL toolkit, each pass against a CPU evaluation of its formula,
# the pyramid and draw counts, and strip pairs with a known vertical shift.
orvex_add_test(stitch_seamdepth_formats SOURCES seamdepth_formats_test.cpp LIBS orvex_stitch GL)
orvex_add_test(stitch_seamdepth_toolkit SOURCES seamdepth_toolkit_test.cpp LIBS orvex_stitch GL)
orvex_add_test(stitch_seamdepth_passes SOURCES seamdepth_passes_test.cpp LIBS orvex_stitch GL)
orvex_add_test(stitch_seamdepth_flow SOURCES seamdepth_flow_test.cpp LIBS orvex_stitch GL)
