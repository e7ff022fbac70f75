# The stabilisation state in the surfaceless GL context.
orvex_add_test(states_gl_stabilization SOURCES stabilization_gl_test.cpp LIBS orvex_states GL)
