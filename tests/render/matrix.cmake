orvex_add_test(render_matrix SOURCES matrix_test.cpp LIBS orvex_render)
