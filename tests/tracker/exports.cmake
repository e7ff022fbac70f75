# The shared library exports the four C functions and nothing else; a symbol check needs no
# sanitizer build.
orvex_add_test(tracker_exports SOURCES exports_test.cpp NO_SANITIZE DEPENDS QMZ.Windows QMZ.Windows.contract Orvex)
