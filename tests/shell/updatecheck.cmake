# The update check against an https server on 127.0.0.1 whose certificates openssl makes at test
# time: the reply table, client errors, refused addresses and the main window's wiring.
orvex_add_test(shell_update_check SOURCES update_check_test.cpp LIBS orvex_shell orvex_testsupport_tls camera_testpeers TIMEOUT 120
               LABELS threads)
