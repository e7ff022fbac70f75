orvex_add_test(shell_harness SOURCES harness_test.cpp LIBS orvex_shell)
orvex_add_test(shell_gl_harness SOURCES gl_harness_test.cpp GL)
