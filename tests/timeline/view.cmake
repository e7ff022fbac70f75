# Easing curves, view direction and zoom interpolation.
orvex_add_test(timeline_view SOURCES view_test.cpp LIBS orvex_timeline)
