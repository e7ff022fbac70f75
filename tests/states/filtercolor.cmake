# The filter and colour-correction states in the surfaceless GL context.
orvex_add_test(states_gl_filter_color SOURCES filter_color_gl_test.cpp LIBS orvex_states GL)
