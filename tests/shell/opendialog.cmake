# The open dialog: the requests it builds from hostile names, and the desktop's dialog program
# started without a shell (stand-in programs on PATH written by the test).
orvex_add_test(shell_open_dialog SOURCES open_dialog_test.cpp LIBS orvex_shell)
