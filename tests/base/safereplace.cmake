# The safe-replace writer: mode, owner, links, failures and threads at once.
orvex_add_test(base_safereplace SOURCES safereplace_test.cpp LIBS orvex_base LABELS threads)
