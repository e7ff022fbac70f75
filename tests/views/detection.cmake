# The AI-tracking client over a scripted tracking library (row order, rolled views, retries,
# the lost-step limit) and the placement of its marks.
orvex_add_test(views_gl_detection SOURCES gl_detection_test.cpp LIBS orvex_views GL)
orvex_add_test(views_detection_box SOURCES detection_box_test.cpp LIBS orvex_views)
# ... and with the shipped library over a generator walker crossing the seam.
orvex_add_test(views_gl_detection_walker SOURCES gl_detection_walker_test.cpp LIBS orvex_views peoplegen_core GL
               LABELS threads DEPENDS QMZ.Windows TIMEOUT 300)
