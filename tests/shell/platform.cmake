orvex_add_test(shell_log SOURCES log_test.cpp LIBS orvex_shell)
orvex_add_test(shell_platform_utils SOURCES platform_utils_test.cpp LIBS orvex_shell TIMEOUT 120)
orvex_add_test(shell_properties SOURCES properties_test.cpp LIBS orvex_shell)
# The clipboard once with SDL's own store (no display) and once as an X11 selection.
orvex_add_test(shell_clipboard SOURCES clipboard_test.cpp LIBS orvex_shell ENV "SDL_VIDEODRIVER=dummy")
orvex_add_test(shell_clipboard_x11 SOURCES clipboard_test.cpp LIBS orvex_shell XVFB ENV "SDL_VIDEODRIVER=x11")
