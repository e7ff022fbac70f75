orvex_add_test(shell_log SOURCES log_test.cpp LIBS orvex_shell)
orvex_add_test(shell_platform_utils SOURCES platform_utils_test.cpp LIBS orvex_shell
               ENV "SDL_VIDEODRIVER=dummy" TIMEOUT 120)
orvex_add_test(shell_properties SOURCES properties_test.cpp LIBS orvex_shell)
